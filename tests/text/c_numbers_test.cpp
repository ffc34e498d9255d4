// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/c_numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace quorbel {
namespace {

// One input text and the int CAtoi must return for it.
struct AtoiCase {
    const char* text;
    int expected;
};

TEST(CAtoi, FollowsGlibcStrtolThenLow32Bits) {
    // The text is read as a 64-bit long and then cut to its low 32 bits: 2147483648 becomes
    // INT_MIN, 4294967295 becomes -1, 4294967296 wraps to 0, and LONG_MIN's low 32 bits are all
    // zeros. A sign must be followed at once by digits, so "- 5" gives 0.
    const AtoiCase cases[] = {
        {"", 0},
        {"abc", 0},
        {"42", 42},
        {"  -17x", -17},
        {"+8", 8},
        {"\t\n 5", 5},
        {"- 5", 0},
        {"2147483647", 2147483647},
        {"2147483648", -2147483647 - 1},
        {"4294967295", -1},
        {"4294967296", 0},
        {"99999999999999999999", -1},  // clamps at LONG_MAX, whose low 32 bits are all ones
        {"-99999999999999999999", 0},  // clamps at LONG_MIN
        {"\xE3\x80\x80"
         "12",
         12},  // U+3000 counts as white space
        {"mode", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CAtoi(std::string_view(c.text)), c.expected) << c.text;
    }
    // The UTF-16 overload skips U+3000 and U+2028 as white space before the sign.
    EXPECT_EQ(CAtoi(std::u16string_view(u"\u3000\u2028-3")), -3);
    EXPECT_EQ(CAtoi(std::u16string_view(u"\u2007"
                                        u"3")),
              0);  // U+2007 is not white space here
    EXPECT_EQ(CAtoi(std::u16string_view(u"16777215")), 16777215);
}

struct AtofCase {
    const char* text;
    double expected;
};

TEST(CAtof, ReadsOnlyTheDecimalGrammar) {
    // Only digits, a point and an exponent are read. An exponent with no digits ("1e", "1e+") is
    // left unread so the mantissa stands; "inf", "nan" and "." give 0, and "0x10" stops after its
    // leading 0.
    const AtofCase cases[] = {
        {"12.5", 12.5}, {"  -0.25abc", -0.25}, {".5", 0.5},  {"5.", 5.0},  {"1e3", 1000.0}, {"1e", 1.0},
        {"1e+", 1.0},   {"2E-2", 0.02},        {"inf", 0.0}, {"nan", 0.0}, {"0x10", 0.0},   {".", 0.0},
        {"", 0.0},      {"+3", 3.0},           {"0.1", 0.1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CAtof(std::string_view(c.text)), c.expected) << c.text;
    }
    // Overflow gives infinity and underflow gives zero, not an error value.
    EXPECT_TRUE(std::isinf(CAtof(std::string_view("1e999"))));
    EXPECT_EQ(CAtof(std::string_view("1e-999")), 0.0);
    EXPECT_EQ(CAtof(std::u16string_view(u"\u3000"
                                        u"7.25")),
              7.25);
    // Correct rounding of a long mantissa.
    EXPECT_EQ(CAtof(std::string_view("0.1000000000000000055511151231257827")), 0.1);
}

TEST(CNumbers, IgnoreTheProcessLocale) {
    // Passing nullptr only queries the locale; the name is copied because the next setlocale call
    // may overwrite the returned string.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    // Both locales write a decimal comma; when neither is installed the test is skipped with the
    // locale unchanged.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr && std::setlocale(LC_ALL, "fr_FR.UTF-8") == nullptr) {
        GTEST_SKIP() << "no locale with a decimal comma installed";
    }
    // A point is still read and written, though the locale's separator is now a comma.
    EXPECT_EQ(CAtof(std::string_view("3.5")), 3.5);
    EXPECT_EQ(FormatFixed(3.0), "3.000000");
    // EXPECT failures do not return early, so the saved locale is always restored for later tests.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(FormatFixed, MatchesPrintf) {
    EXPECT_EQ(FormatFixed(3.0), "3.000000");
    EXPECT_EQ(FormatFixed(2.5), "2.500000");
    // -0.0000004 rounds to zero at six places but keeps its minus sign, as printf's %f does.
    EXPECT_EQ(FormatFixed(-0.0000004), "-0.000000");
    // The second argument sets the number of digits after the point.
    EXPECT_EQ(FormatFixed(1024.0, 2), "1024.00");
    EXPECT_EQ(FormatFixed(3.5, 1), "3.5");
    EXPECT_EQ(FormatInt(-12), "-12");
}

}  // namespace
}  // namespace quorbel
