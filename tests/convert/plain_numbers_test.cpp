// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/plain_numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>

#include "text/c_numbers.h"
#include "text/encoding.h"

namespace quorbel {
namespace {

// The comparison is on the bits, so that -0.0 against 0.0 or a rounding one unit off shows.
void ExpectSameDouble(const std::string& text) {
    // Both readers take UTF-16, so the text is widened once and the same units go to each; the
    // quoted UTF-8 text names the failing case.
    const std::u16string wide = Utf8ToUtf16(text);
    EXPECT_EQ(std::bit_cast<uint64_t>(ReadCDouble(wide)), std::bit_cast<uint64_t>(CAtof(std::u16string_view(wide))))
        << '"' << text << '"';
}

// Integers are compared by value, since an int has no signed zero or one-unit rounding to hide.
void ExpectSameInt(const std::string& text) {
    const std::u16string wide = Utf8ToUtf16(text);
    EXPECT_EQ(ReadCInt(wide), CAtoi(std::u16string_view(wide))) << '"' << text << '"';
}

TEST(PlainNumbers, TrickyFormsReadAsTheCRulesReadThem) {
    // One line per kind of input reads better than one number per line.
    // clang-format off
    const char* cases[] = {
        "", "-", "+", ".", "-.", "0", "-0", "-0.0", "0.", "5.", ".5", "-.5", "+1.5", " 1.5", "\t2", "\u3000" "3",
        "1.5 ", "1.5x", "1.2.3", "--1", "1e5", "1E-3", "1e", "1e+", "2.5e-3x", "inf", "nan", "0x1A",
        "0.1", "0.3", "2.675", "1234.567", "7199.999", "-123.456",
        "123456789012345", "1234567890.12345", "0.000000000000001",  // 15 digits: the fast limit
        "1234567890123456", "12345678901234567", "0.1000000000000000055511151231257827",  // beyond it
        "9007199254740993", "179769313486231570000000000000000000000000000000000000000000000000000000000000000000"
        "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "00000000000000000000000000000000000000000000000000000000000000000000000000000000000.0",
        "1e999", "-1e999", "1e-999", "00000000000000000000001.5", "1.50000000000000000000000",
    };
    for (const char* text : cases) {
        ExpectSameDouble(text);
    }
    const char* integers[] = {
        "", "-", "+5", " 25", "25 ", "25x", "0", "-0", "007", "123456789", "-123456789", "1234567890", "2147483647",
        "2147483648", "-2147483648", "-2147483649", "4294967295", "4294967296", "16777215", "99999999999999999999",
        "-99999999999999999999", "1.5", "\u3000" "12", "1e3",
    };
    // clang-format on
    for (const char* text : integers) {
        ExpectSameInt(text);
    }
}

// Play times as sites write them, over every number of digits either side of the point.
TEST(PlainNumbers, GeneratedDecimalsMatchBitForBit) {
    // The fixed seed gives the same texts on every run, so a failure printed with its text can be
    // reproduced.
    std::mt19937_64 random(7);
    // 13 lengths of the whole part times 9 of the fraction, 200 texts each: 23,400 texts in all.
    for (int whole = 0; whole <= 12; ++whole) {
        for (int fraction = 0; fraction <= 8; ++fraction) {
            for (int round = 0; round < 200; ++round) {
                // Every third round is negative: rounds 0, 3, 6 and so on.
                std::string text = round % 3 == 0 ? "-" : "";
                for (int i = 0; i < whole; ++i) {
                    text += static_cast<char>('0' + random() % 10);
                }
                // Without fraction digits the point is written on even rounds only, so "12" and
                // "12." both occur; with no digits at all rounds 0 to 3 give "-.", "", "." and
                // "-".
                if (fraction > 0 || round % 2 == 0) {
                    text += '.';
                }
                for (int i = 0; i < fraction; ++i) {
                    text += static_cast<char>('0' + random() % 10);
                }
                ExpectSameDouble(text);
                // The same decimals go through the integer reader too, so a point, a sign alone
                // and up to 12 digits, past 32 bits, are compared there as well.
                ExpectSameInt(text);
            }
        }
    }
}

}  // namespace
}  // namespace quorbel
