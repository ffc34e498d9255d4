// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/ass_text.h"

namespace quorbel {

void VisibleLines(std::u16string_view text, std::vector<std::u16string_view>& lines) {
    lines.clear();
    while (true) {
        const size_t lf = text.find(u'\n');
        std::u16string_view line = text.substr(0, lf);
        // Every trailing '\r' is stripped, so a CRLF line loses its CR and a line of only "\r"
        // becomes empty and is left out.
        while (!line.empty() && line.back() == u'\r') {
            line.remove_suffix(1);
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
        if (lf == std::u16string_view::npos) {
            break;
        }
        // The npos check must come first: npos + 1 wraps to 0, so the prefix would never shrink
        // and the loop would not end.
        text.remove_prefix(lf + 1);
    }
}

size_t EscapedSizeBound(const std::vector<std::u16string_view>& lines) {
    size_t units = 0;
    for (std::u16string_view line : lines) {
        // Each unit writes at most two (an escaped brace or backslash), plus two for the \N before
        // a line. For example, lines "a{" and "b" are bounded by 6 + 4 = 10, while 6 are written
        // ("a\{\Nb").
        units += 2 * line.size() + 2;
    }
    return units;
}

char16_t* WriteEscapedLines(const std::vector<std::u16string_view>& lines, char16_t* out) {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            *out++ = u'\\';
            *out++ = u'N';
        }
        for (char16_t c : lines[i]) {
            switch (c) {
                case u'{':
                case u'}':
                    *out++ = u'\\';
                    *out++ = c;
                    break;
                case u'\\':
                    *out++ = u'\\';
                    *out++ = u'\u2060';
                    break;
                // A '\r' left inside a line, not at its end, writes nothing.
                case u'\r':
                    break;
                default:
                    *out++ = c;
            }
        }
    }
    return out;
}

void AppendEscapedLines(const std::vector<std::u16string_view>& lines, std::u16string& out) {
    const size_t start = out.size();
    out.resize(start + EscapedSizeBound(lines));
    char16_t* const end = WriteEscapedLines(lines, out.data() + start);
    // The string first grows by the bound and is then cut back to what was written.
    out.resize(static_cast<size_t>(end - out.data()));
}

}  // namespace quorbel
