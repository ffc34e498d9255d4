// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The C library's number rules as the program's files and comment files rely on them, fixed to the "C" locale
// whatever locale the process runs under (Qt sets the user's locale at start, where "3.5" may read as 3).
#include <string>
#include <string_view>

namespace quorbel {

// glibc's iswspace in the C.UTF-8 locale: U+0009..U+000D, U+0020, U+1680, U+2000..U+2006, U+2008..U+200A,
// U+2028, U+2029, U+205F, U+3000.
bool IsCSpace(char32_t c);

// atoi: leading white space, optional sign, decimal digits; a 64-bit strtol clamped at its limits, then the low
// 32 bits ("4294967295" gives -1). 0 when no digits.
int CAtoi(std::string_view text);
int CAtoi(std::u16string_view text);

// atof: leading white space, optional sign, digits with an optional fraction, an exponent only when a digit follows
// the e and its sign; correctly rounded; overflow gives an infinity; "inf", "nan" and hex forms read as 0.
double CAtof(std::string_view text);
double CAtof(std::u16string_view text);

// "%f" ("%.6f") and other "%.Nf" formats with a "." whatever the locale.
std::string FormatFixed(double value, int decimals = 6);

// "%i".
std::string FormatInt(long long value);

}  // namespace quorbel
