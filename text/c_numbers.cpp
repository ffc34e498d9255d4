// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/c_numbers.h"

#include <locale.h>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace quorbel {
namespace {

// Reads a code point at text[pos] for the white-space test: UTF-16 units as they are, UTF-8 decoded.
char32_t PeekCodePoint(std::u16string_view text, size_t pos, size_t& length) {
    // Every code point IsCSpace accepts lies below U+10000, so one unit is enough; a lone
    // surrogate is never white space and ends the skip.
    length = 1;
    return text[pos];
}

char32_t PeekCodePoint(std::string_view text, size_t pos, size_t& length) {
    const unsigned char lead = static_cast<unsigned char>(text[pos]);
    length = 1;
    if (lead < 0x80) {
        return lead;
    }
    // The lead byte sets the length: 0xC0 and up gives 2, 0xE0 gives 3, 0xF0 gives 4. A stray
    // continuation byte, or a sequence cut off by the end, gives U+FFFD with length 1, which ends
    // SkipSpace.
    size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (n == 0 || pos + n > text.size()) {
        return 0xFFFD;
    }
    // Keeps the lead's payload bits; for U+3000 (E3 80 80) that is 0xE3 & 0x0F = 3, then (3 << 6 |
    // 0) << 6 | 0 = 0x3000.
    char32_t cp = lead & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            return 0xFFFD;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    length = n;
    return cp;
}

template <typename View>
size_t SkipSpace(View text) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t length = 1;
        if (!IsCSpace(PeekCodePoint(text, pos, length))) {
            break;
        }
        pos += length;
    }
    return pos;
}

template <typename View>
int AtoiImpl(View text) {
    size_t pos = SkipSpace(text);
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    // strtol with a 64-bit long: accumulate the magnitude, clamp at LONG_MAX / LONG_MIN.
    constexpr uint64_t kMaxMagnitude = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // A negative number may reach 2^63, which negates to the int64 minimum.
    const uint64_t limit = negative ? kMaxMagnitude + 1 : kMaxMagnitude;
    uint64_t magnitude = 0;
    bool clamped = false;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        if (clamped) {
            continue;
        }
        const uint64_t digit = static_cast<uint64_t>(text[pos] - '0');
        // Tests magnitude * 10 + digit > limit without overflowing uint64; once clamped, the
        // remaining digits are still consumed but ignored.
        if (magnitude > (limit - digit) / 10) {
            magnitude = limit;
            clamped = true;
        } else {
            magnitude = magnitude * 10 + digit;
        }
    }
    // Negates in two's complement on the unsigned value, then keeps only the low 32 bits: "-1"
    // gives all ones, so -1, and a clamped "99999999999999999999" gives the int64 maximum, whose
    // low half is also all ones, so -1.
    const uint64_t bits = negative ? (~magnitude + 1) : magnitude;
    return static_cast<int>(static_cast<uint32_t>(bits));
}

locale_t CLocale() {
    // Created on the first call and kept for the life of the process.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

template <typename View>
double AtofImpl(View text) {
    size_t pos = SkipSpace(text);
    // Collect exactly what the grammar accepts into an ASCII buffer, then let strtod_l round it.
    std::string number;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        number += static_cast<char>(text[pos]);
        ++pos;
    }
    // Bounds-checked, so every scan below stops at the end of text.
    const auto isDigit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    bool anyDigit = false;
    while (isDigit(pos)) {
        number += static_cast<char>(text[pos++]);
        anyDigit = true;
    }
    if (pos < text.size() && text[pos] == '.') {
        number += '.';
        ++pos;
        while (isDigit(pos)) {
            number += static_cast<char>(text[pos++]);
            anyDigit = true;
        }
    }
    // A lone sign or point reads as 0, and this check comes before the exponent, so "e5" also
    // gives 0.
    if (!anyDigit) {
        return 0.0;
    }
    // The exponent joins the buffer only if it has digits: "2e" and "2e+" give 2.0, while "2e3"
    // gives 2000.0.
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        size_t exponentPos = pos + 1;
        std::string exponent = "e";
        if (exponentPos < text.size() && (text[exponentPos] == '+' || text[exponentPos] == '-')) {
            exponent += static_cast<char>(text[exponentPos++]);
        }
        if (isDigit(exponentPos)) {
            while (isDigit(exponentPos)) {
                exponent += static_cast<char>(text[exponentPos++]);
            }
            number += exponent;
        }
    }
    // The buffer holds only an ASCII sign, digits, '.' and exponent, and the C locale keeps '.' as
    // the decimal point.
    return strtod_l(number.c_str(), nullptr, CLocale());
}

}  // namespace

bool IsCSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x1680 || (c >= 0x2000 && c <= 0x2006) ||
           (c >= 0x2008 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x205F || c == 0x3000;
}

int CAtoi(std::string_view text) {
    return AtoiImpl(text);
}
int CAtoi(std::u16string_view text) {
    return AtoiImpl(text);
}
double CAtof(std::string_view text) {
    return AtofImpl(text);
}
double CAtof(std::u16string_view text) {
    return AtofImpl(text);
}

std::string FormatFixed(double value, int decimals) {
    // The largest finite double written with 6 decimals takes 309 + 1 + 6 = 316 characters; longer
    // output fails below.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // Any failure, such as too many decimals for the buffer, yields "0" whatever the value.
    if (result.ec != std::errc()) {
        return "0";
    }
    return std::string(buffer, result.ptr);
}

std::string FormatInt(long long value) {
    // std::to_string formats as "%lld" does, so no digit grouping appears.
    return std::to_string(value);
}

}  // namespace quorbel
