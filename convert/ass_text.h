// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Comment texts as the text of a script event: shown as typed, never read as override tags or line breaks.
#include <string>
#include <string_view>
#include <vector>

namespace quorbel {

// The lines of a comment that show anything: split at line feeds, carriage returns dropped, empty lines left out.
void VisibleLines(std::u16string_view text, std::vector<std::u16string_view>& lines);

// Appends the lines joined by \N, with "{" and "}" written "\{" and "\}" and every backslash followed by a word
// joiner (U+2060, drawn as nothing), so that no "\N", "\n", "\h" or brace of the comment is taken as a tag.
void AppendEscapedLines(const std::vector<std::u16string_view>& lines, std::u16string& out);
// The same written from `out` on, returning the end; EscapedSizeBound units of room are enough.
char16_t* WriteEscapedLines(const std::vector<std::u16string_view>& lines, char16_t* out);
// The most units WriteEscapedLines may write for the lines.
size_t EscapedSizeBound(const std::vector<std::u16string_view>& lines);

}  // namespace quorbel
