// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Conversions between the program's narrow text (UTF-8), the converter's wide text (UTF-16) and the site's GBK.
#include <string>
#include <string_view>

namespace quorbel {

// Widens UTF-8 to UTF-16; each invalid byte sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

// Narrows UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Appends the UTF-16 code units of the UTF-8 text to out; faster than Utf8ToUtf16 in loops.
void AppendUtf8AsUtf16(std::string_view text, std::u16string& out);

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// Decodes text in the named character set (as iconv knows it, "GBK" by default) to UTF-8. Bytes that are not
// valid in that set become U+FFFD; an unknown set name falls back to GBK. Never fails.
std::string DecodeToUtf8(std::string_view bytes, std::string_view charset = "GBK");

// A line of one of the program's own files: kept when it is UTF-8, else read as GBK (a file of the Windows program).
std::string DecodeOwnFileLine(std::string_view bytes);

// The first bytes of UTF-8 text, at most max of them, cut before a character that would be split.
std::string CutUtf8(std::string_view text, size_t max);

// Text mode as on Windows: every LF becomes CR LF.
std::string WithCrLf(std::string_view text);

}  // namespace quorbel
