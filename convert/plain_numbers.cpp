// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/plain_numbers.h"

#include <cstdint>

#include "text/c_numbers.h"

namespace quorbel {
namespace {

// Powers of ten that a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

// "[-]digits[.digits]" with at most 15 digits in all: the digits form an integer below 2^53 and the divisor is an
// exact power of ten, so one IEEE division rounds exactly as a correctly rounding strtod does. Anything else
// (white space, '+', exponents, longer numbers) goes the general way.
double ReadCDouble(std::u16string_view text) {
    constexpr int kMostDigits = 15;
    size_t pos = 0;
    const bool negative = !text.empty() && text[0] == u'-';
    pos += negative;
    uint64_t mantissa = 0;
    int digits = 0;
    int fractionDigits = 0;
    bool afterPoint = false;
    for (; pos < text.size(); ++pos) {
        const char16_t c = text[pos];
        if (c >= u'0' && c <= u'9') {
            if (++digits > kMostDigits) {
                return CAtof(text);
            }
            mantissa = mantissa * 10 + static_cast<uint64_t>(c - u'0');
            fractionDigits += afterPoint;
        } else if (c == u'.' && !afterPoint) {
            afterPoint = true;
        } else {
            return CAtof(text);
        }
    }
    if (digits == 0) {
        return CAtof(text);
    }
    const double value = static_cast<double>(mantissa) / kExactPowers[fractionDigits];
    return negative ? -value : value;
}

// "[-]digits" with at most 9 digits fits an int as it stands.
int ReadCInt(std::u16string_view text) {
    constexpr size_t kMostDigits = 9;
    const bool negative = !text.empty() && text[0] == u'-';
    const std::u16string_view digits = text.substr(negative ? 1 : 0);
    if (digits.empty() || digits.size() > kMostDigits) {
        return CAtoi(text);
    }
    int value = 0;
    for (const char16_t c : digits) {
        if (c < u'0' || c > u'9') {
            return CAtoi(text);
        }
        value = value * 10 + (c - u'0');
    }
    return negative ? -value : value;
}

}  // namespace quorbel
