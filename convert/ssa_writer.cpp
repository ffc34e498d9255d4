// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/ssa_writer.h"

#include <algorithm>
#include <cmath>

#include "convert/placement.h"
#include "platform/cancel_flag.h"
#include "text/encoding.h"

namespace quorbel {
namespace {

// Fills reserved room of the output in place; the same append calls serve a string for long lines.
struct Cursor {
    char16_t* at;
    void push_back(char16_t c) { *at++ = c; }
    void append(std::u16string_view text) { at = std::copy(text.begin(), text.end(), at); }
};

struct StringOut {
    std::u16string& text;
    void push_back(char16_t c) { text.push_back(c); }
    void append(std::u16string_view more) { text.append(more); }
};

template <typename Out>
void AppendAscii(Out& out, std::string_view text) {
    for (char c : text) {
        out.push_back(static_cast<unsigned char>(c));
    }
}

// printf's "%0*lld": zero padding after the sign up to the width.
template <typename Out>
void AppendPadded(Out& out, long long value, int width) {
    char digits[24];
    int count = 0;
    unsigned long long magnitude =
        value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) {
        out.push_back('-');
        --width;
    }
    for (int i = count; i < width; ++i) {
        out.push_back('0');
    }
    while (count > 0) {
        out.push_back(digits[--count]);
    }
}

template <typename Out>
void AppendHex(Out& out, uint32_t value, int width) {
    static const char kDigits[] = "0123456789ABCDEF";
    char digits[8];
    int count = 0;
    do {
        digits[count++] = kDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    for (int i = count; i < width; ++i) {
        out.push_back(u'0');
    }
    while (count > 0) {
        out.push_back(static_cast<char16_t>(digits[--count]));
    }
}

struct SmallText {
    char data[48];
    int size = 0;
    void push_back(char c) { data[size++] = c; }
};

// FormatSsaTime into a small buffer; false when the time cannot be written.
bool FormatTime(double t, SmallText& text) {
    if (!std::isfinite(t)) {
        return false;
    }
    const double hours = t / 60 / 60;
    if (!(hours > -2147483649.0 && hours < 2147483648.0)) {
        return false;
    }
    AppendPadded(text, static_cast<int>(hours), 1);
    text.push_back(':');
    AppendPadded(text, static_cast<long long>(t / 60) % 60, 2);
    text.push_back(':');
    AppendPadded(text, static_cast<long long>(t) % 60, 2);
    text.push_back('.');
    // 64 bits, so that the end times of static comments (1000 days on) keep two digits.
    AppendPadded(text, static_cast<long long>(t * 100) % 100, 2);
    return true;
}

void WriteLine(SubtitleConverter& converter, std::string_view line) {
    std::u16string& out = converter.eventLine;
    out.clear();
    AppendAscii(out, line);
    converter.output.Write(out);
}

void WriteStyle(SubtitleConverter& converter, std::string_view name, const std::u16string& fontName, int fontSize,
                int spacing) {
    std::u16string& out = converter.eventLine;
    out.clear();
    AppendAscii(out, "Style: ");
    AppendAscii(out, name);
    AppendAscii(out, ", ");
    out += fontName;
    out.push_back(u',');
    AppendPadded(out, fontSize, 0);
    AppendAscii(out, ",11861244,11861244,0,-2147483640,-1,0,0,0,100,100,");
    AppendPadded(out, spacing, 0);
    AppendAscii(out, ",0.00,1,1,0,2,30,30,30,1\r\n");
    converter.output.Write(out);
}

void WriteHeader(SubtitleConverter& converter) {
    converter.output.Write(u"\uFEFF");
    WriteLine(converter, "[Script Info]\r\n");
    std::u16string& out = converter.eventLine;
    out.clear();
    AppendAscii(out, "Title: ");
    AppendUtf8AsUtf16(converter.basePath, out);
    AppendAscii(out, "\r\n");
    converter.output.Write(out);
    WriteLine(converter,
              "Original Script: Tivok\r\n"
              "Script Updated By: Tivok2SSA Translator\r\n"
              "ScriptType: v4.00\r\n"
              "Collisions: Normal\r\n"
              "PlayResY: 384\r\n"
              "PlayDepth: 32\r\n"
              "Timer: 100.0000\r\n"
              "\r\n");

    WriteLine(converter,
              "[V4+ Styles]\r\n"
              "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, TertiaryColour, BackColour, Bold, "
              "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, "
              "Alignment, MarginL, MarginR, MarginV, Encoding\r\n");
    const std::u16string fontName = Utf8ToUtf16(converter.options.fontName);
    const SizeClass& big = converter.classes[kBig];
    const SizeClass& medium = converter.classes[kMedium];
    const SizeClass& small = converter.classes[kSmall];
    WriteStyle(converter, "Medium", fontName, medium.fontSize, medium.spacing);
    WriteStyle(converter, "Big", fontName, big.fontSize, big.spacing);
    WriteStyle(converter, "Small", fontName, small.fontSize, small.spacing);
    WriteStyle(converter, "Compact", fontName, small.fontSize, 0);
    WriteStyle(converter, "Default", fontName, small.fontSize, small.spacing);
    WriteLine(converter, "\r\n");

    WriteLine(converter,
              "[Events]\r\n"
              "Format: Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n");
}

}  // namespace

std::string FormatSsaTime(double seconds) {
    SmallText text;
    if (!FormatTime(seconds, text)) {
        return {};
    }
    return std::string(text.data, static_cast<size_t>(text.size));
}

namespace {

template <typename Out>
void AppendEvent(Out& out, std::string_view start, std::string_view end, std::string_view style, long long x1,
                 long long y1, long long x2, long long y2, uint32_t colour, int fs, std::u16string_view text) {
    AppendAscii(out, "Dialogue: Marked=0,");
    AppendAscii(out, start);
    out.push_back(u',');
    AppendAscii(out, end);
    out.push_back(u',');
    AppendAscii(out, style);
    AppendAscii(out, ",Tivok,0000,0000,0000,,{\\move(");
    AppendPadded(out, x1, 0);
    AppendAscii(out, ", ");
    AppendPadded(out, y1, 0);
    AppendAscii(out, ", ");
    AppendPadded(out, x2, 0);
    AppendAscii(out, ", ");
    AppendPadded(out, y2, 0);
    AppendAscii(out, ")\\c&H");
    AppendHex(out, colour, 6);
    AppendAscii(out, "\\fs");
    AppendPadded(out, fs, 0);
    out.push_back(u'}');
    out.append(text);
    AppendAscii(out, "\r\n");
}

}  // namespace

void WriteEvent(SubtitleConverter& converter, std::string_view start, std::string_view end, std::string_view style,
                long long x1, long long y1, long long x2, long long y2, uint32_t colour, int fs,
                std::u16string_view text) {
    // The fixed text, four coordinates, the colour and the size take fewer than 200 units.
    const size_t most = 200 + start.size() + end.size() + style.size() + text.size();
    if (char16_t* room = converter.output.Reserve(most)) {
        Cursor out{room};
        AppendEvent(out, start, end, style, x1, y1, x2, y2, colour, fs, text);
        converter.output.Commit(out.at);
        return;
    }
    converter.eventLine.clear();
    StringOut out{converter.eventLine};
    AppendEvent(out, start, end, style, x1, y1, x2, y2, colour, fs, text);
    converter.output.Write(converter.eventLine);
}

int WriteSsaFile(SubtitleConverter& converter) {
    if (!converter.output.Open(converter.basePath + ".ssa")) {
        converter.failure = converter.output.Error();
        return -1;
    }
    WriteHeader(converter);
    uint32_t placed = 0;
    CommentRecord* record = nullptr;
    while (!converter.output.Failed() && (record = converter.queue->Next()) != nullptr) {
        // Placing shortens a record that is cut; the list keeps it as it was loaded.
        const double duration = record->duration;
        const int32_t endRight = record->endRight;
        PlaceComment(converter, *record);
        record->duration = duration;
        record->endRight = endRight;
        if ((++placed & 0xFFF) == 0 && CancelRequested()) {
            converter.output.Discard();
            converter.failure = converter.output.Error();
            return -1;
        }
    }
    converter.queue->Finish();
    if (!converter.output.Close()) {
        converter.failure = converter.output.Error();
        return -1;
    }
    return 0;
}

}  // namespace quorbel
