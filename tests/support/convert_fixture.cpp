// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/convert_fixture.h"

#include "convert/comment_list_conversion.h"
#include "tests/support/temp_folder.h"
#include "text/encoding.h"

namespace quorbel::testing {

CommentRecord Comment(double playTime, std::u16string text, int mode, int fontSize, uint32_t colour,
                      double displayTime) {
    CommentRecord record;
    record.playTime = playTime;
    record.text = std::move(text);
    record.mode = mode;
    record.fontSize = fontSize;
    record.colour = colour;
    // Mode 0 ignores displayTime and takes a fixed, very long duration.
    record.duration = mode != 0 ? displayTime : 86400000.0;
    return record;
}

std::string ScriptText(const std::string& bytes) {
    std::u16string units;
    // Starts at 2 to skip the byte-order mark, and reads each pair low byte first; an odd last
    // byte is dropped.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return Utf16ToUtf8(units);
}

std::vector<std::string> EventLines(const std::string& scriptText) {
    std::vector<std::string> events;
    size_t start = 0;
    while (start < scriptText.size()) {
        size_t end = scriptText.find("\r\n", start);
        if (end == std::string::npos) {
            end = scriptText.size();
        }
        const std::string line = scriptText.substr(start, end - start);
        // rfind from position 0 matches only at the start of the line, so this is a prefix test.
        if (line.rfind("Dialogue:", 0) == 0) {
            events.push_back(line);
        }
        // Skipping the two CR LF bytes moves start past the end after the last line, which ends
        // the loop.
        start = end + 2;
    }
    return events;
}

Conversion Convert(CommentList& list, const ConversionOptions& options) {
    // The folder lasts only for this call, so the written script is read back before it is
    // removed.
    TempFolder folder;
    const std::string base = folder.File("c.xml");
    Conversion conversion;
    const Outcome converted = ConvertCommentList(list, base, options);
    // The Outcome becomes 0 on success and -1 on failure, with its message kept as the reason.
    conversion.result = converted ? 0 : -1;
    conversion.failure = converted.Message();
    conversion.bytes = ReadFileBytes(base + ".ssa");
    conversion.events = EventLines(ScriptText(conversion.bytes));
    return conversion;
}

void SetUp(SubtitleConverter& converter, CommentList& list, const ConversionOptions& options) {
    // The output name is never written to, because this setup only prepares the converter.
    SetUpConverter(converter, list, "unused", options);
}

}  // namespace quorbel::testing
