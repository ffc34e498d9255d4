// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/comment_forms.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

#include <string>

#include "platform/file_owners.h"
#include "platform/file_write.h"

namespace quorbel {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view SkipBlank(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && IsBlank(text[at])) {
        ++at;
    }
    return text.substr(at);
}

// Checks the length first so that strncasecmp never reads past the end of text; case is ignored,
// so "[script info]" also matches.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// The name of the first element, passing over the prolog; "" when the head ends before it.
std::string_view FirstElement(std::string_view text) {
    // Each round drops one leading construct (declaration, processing instruction, comment or
    // document type) and looks again, until an element's name or the end of the head is reached.
    for (;;) {
        text = SkipBlank(text);
        // Anything but '<' here, such as stray text in the prolog, means no element can be named,
        // so the result is empty.
        if (text.size() < 2 || text[0] != '<') {
            return {};
        }
        std::string_view end;
        if (text.substr(0, 2) == "<?") {
            end = "?>";
        } else if (text.substr(0, 4) == "<!--") {
            end = "-->";
        } else if (text[1] == '!') {
            // A document type: its internal subset, if any, ends with "]>".
            const size_t bracket = text.find('[');
            const size_t close = text.find('>');
            end = bracket != std::string_view::npos && bracket < close ? "]>" : ">";
        } else {
            // The name ends at a blank, '>' or '/', so "<packet>" and "<packet/>" both give
            // "packet". A name that runs to the end of the head may be cut, and gives "".
            size_t at = 1;
            while (at < text.size() && !IsBlank(text[at]) && text[at] != '>' && text[at] != '/') {
                ++at;
            }
            return at < text.size() ? text.substr(1, at - 1) : std::string_view();
        }
        // The search starts after the two opening characters, so the "<?" or "<!" just matched is
        // not taken as its own end.
        const size_t found = text.find(end, 2);
        if (found == std::string_view::npos) {
            return {};
        }
        text.remove_prefix(found + end.size());
    }
}

// A head in UTF-16 (by its byte-order mark) as ASCII: enough to see what it starts with.
std::string AsciiOfUtf16(std::string_view bytes, bool littleEndian) {
    std::string out;
    // Starts at 2 to pass over the byte-order mark, and drops a last odd byte. The flag picks
    // which byte of each pair is the low one: little-endian "3C 00" gives '<'.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const auto low = static_cast<unsigned char>(bytes[littleEndian ? i : i + 1]);
        const auto high = static_cast<unsigned char>(bytes[littleEndian ? i + 1 : i]);
        // Any character outside ASCII becomes '?', so it can never be taken for '<', '[' or a
        // blank.
        out += high == 0 && low < 0x80 ? static_cast<char>(low) : '?';
    }
    return out;
}

// Matches the section headings a script may open with, case ignored.
bool IsScriptHead(std::string_view text) {
    return StartsWithNoCase(text, "[Script Info]") || StartsWithNoCase(text, "[V4+ Styles]") ||
           StartsWithNoCase(text, "[V4 Styles]") || StartsWithNoCase(text, "[Events]");
}

}  // namespace

const char* CommentFormName(CommentForm form) {
    switch (form) {
        case CommentForm::kSite:
            return "site XML";
        case CommentForm::kChatXml:
            return "chat XML";
        case CommentForm::kChatJson:
            return "chat JSON";
        case CommentForm::kNestedJson:
            return "nested-array JSON";
        case CommentForm::kCountJson:
            return "count/comments JSON";
        case CommentForm::kScript:
            return "ASS/SSA script";
        case CommentForm::kUnknown:
            break;
    }
    return "unknown form";
}

CommentForm CommentFormOfHead(std::string_view head) {
    // FF FE marks little-endian and FE FF big-endian; the first byte being 0xFF picks
    // little-endian.
    if (head.size() >= 2 && (head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF")) {
        const std::string ascii = AsciiOfUtf16(head, head[0] == '\xFF');
        const std::string_view text = SkipBlank(ascii);
        if (IsScriptHead(text)) {
            return CommentForm::kScript;
        }
        // libxml2 reads XML in UTF-16; JSON in UTF-16 is not read.
        if (!text.empty() && text[0] == '<') {
            return FirstElement(text) == "packet" ? CommentForm::kChatXml : CommentForm::kSite;
        }
        // A UTF-16 head of blanks only is kSite, as an empty UTF-8 head is. JSON or anything else
        // gives kUnknown.
        return text.empty() ? CommentForm::kSite : CommentForm::kUnknown;
    }
    // The UTF-8 byte-order mark is dropped before any test, so it does not hide the first
    // character.
    if (head.substr(0, 3) == "\xEF\xBB\xBF") {
        head.remove_prefix(3);
    }
    const std::string_view text = SkipBlank(head);
    if (text.empty()) {
        return CommentForm::kSite;
    }
    // This must come before the switch, because "[Events]" and the other headings start with '['
    // and would otherwise be taken as JSON.
    if (IsScriptHead(text)) {
        return CommentForm::kScript;
    }
    switch (text[0]) {
        case '<':
            // Only a first element named packet is chat XML. Any other, including a name cut off
            // at the end of the head (""), goes to the site's reader.
            return FirstElement(text) == "packet" ? CommentForm::kChatXml : CommentForm::kSite;
        case '[':
        case '{':
            return CommentForm::kChatJson;
        default:
            return CommentForm::kUnknown;
    }
}

CommentForm DetectCommentForm(const std::string& path) {
    const UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    // A file that cannot be opened or examined is also kSite, which leaves the report of the fault
    // to the site's reader.
    if (!file || fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return CommentForm::kSite;
    }
    // Only the first 16 KiB are read. The string is cut back to what was read, so the unread zero
    // bytes are never taken as content. An empty file or a failed read gives kSite.
    std::string head(16 << 10, '\0');
    const int64_t got = ReadBytesAt(file.Get(), head.data(), head.size(), 0);
    if (got <= 0) {
        return CommentForm::kSite;
    }
    head.resize(static_cast<size_t>(got));
    return CommentFormOfHead(head);
}

const char* CommentNoteText(CommentNote note) {
    switch (note) {
        case CommentNote::kMissingField:
            return "missing field";
        case CommentNote::kBadField:
            return "bad field";
        case CommentNote::kCommand:
            return "command";
        case CommentNote::kScript:
            return "script";
        case CommentNote::kContinuation:
            return "continuation of a cut comment";
        case CommentNote::kReverse:
            return "reverse shown as scrolling";
        case CommentNote::kPositioned:
            return "positioned shown as top or bottom";
    }
    // A value outside the enumeration gets "?".
    return "?";
}

bool NoteLeavesOut(CommentNote note) {
    // Only kReverse and kPositioned keep the comment. A new note is counted as left out unless it
    // is added here.
    return note != CommentNote::kReverse && note != CommentNote::kPositioned;
}

size_t CommentNotes::LeftOut() const {
    size_t sum = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        // With counts {2,1,0,0,0,3,1}, this gives 3 left out, and Changed gives 4.
        sum += NoteLeavesOut(static_cast<CommentNote>(i)) ? counts[i] : 0;
    }
    return sum;
}

size_t CommentNotes::Changed() const {
    return (*this)[CommentNote::kReverse] + (*this)[CommentNote::kPositioned];
}

size_t CommentNotes::OtherElements() const {
    size_t sum = 0;
    for (const auto& [name, count] : otherElements) {
        sum += count;
    }
    return sum;
}

void CommentNotes::Add(const CommentNotes& other) {
    // Both arrays have kCommentNoteCount entries. Names new to otherElements are inserted with the
    // other's count.
    for (size_t i = 0; i < counts.size(); ++i) {
        counts[i] += other.counts[i];
    }
    for (const auto& [name, count] : other.otherElements) {
        otherElements[name] += count;
    }
}

}  // namespace quorbel
