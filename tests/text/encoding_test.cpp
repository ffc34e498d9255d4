// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/encoding.h"

#include <gtest/gtest.h>

namespace quorbel {
namespace {

TEST(Utf, RoundTripsAllPlanes) {
    // One ASCII byte, two three-byte characters and one four-byte emoji, so the round trip covers
    // characters inside and outside the basic plane.
    const std::string text = "a宋体\xF0\x9F\x98\x80z";
    const std::u16string wide = Utf8ToUtf16(text);
    EXPECT_EQ(wide, u"a宋体\U0001F600z");
    EXPECT_EQ(wide.size(), 6u);  // the emoji is two UTF-16 units
    EXPECT_EQ(Utf16ToUtf8(wide), text);
}

TEST(Utf, ReplacesInvalidSequences) {
    // A lone 0xFF becomes one U+FFFD, and decoding goes on at the next byte.
    EXPECT_EQ(Utf8ToUtf16("a\xFF"
                          "b"),
              u"a\uFFFDb");
    EXPECT_EQ(Utf8ToUtf16("\xE5\xAE"), u"\uFFFD\uFFFD");  // cut in the middle
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong
    // An unpaired high surrogate becomes the three UTF-8 bytes of U+FFFD.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    // U+FFFD written in UTF-8 is itself valid.
    EXPECT_TRUE(IsValidUtf8("宋体\xEF\xBF\xBD"));
    EXPECT_FALSE(IsValidUtf8("\xCB\xCE\xCC\xE5"));  // 宋体 in GBK
}

TEST(Gbk, DecodesAndReplacesBadBytes) {
    // With no charset given the bytes are read as GBK; ASCII passes unchanged and a bad trailing
    // byte becomes U+FFFD.
    EXPECT_EQ(DecodeToUtf8("\xD6\xF7\xD2\xB3</a>"), "主页</a>");
    EXPECT_EQ(DecodeToUtf8("ok\xFF"), "ok\xEF\xBF\xBD");
    EXPECT_EQ(DecodeToUtf8("plain"), "plain");
    EXPECT_EQ(DecodeToUtf8("\xE4\xB8\xBB", "utf-8"), "主");
    // An unknown charset name falls back to GBK.
    EXPECT_EQ(DecodeToUtf8("\xD6\xF7", "no-such-charset"), "主");
    // A line of the program's own files reads the same whether it was written in GBK or UTF-8.
    EXPECT_EQ(DecodeOwnFileLine("\xCB\xCE\xCC\xE5"), "宋体");
    EXPECT_EQ(DecodeOwnFileLine("宋体"), "宋体");
}

TEST(TextMode, EveryLineFeedGetsACarriageReturn) {
    EXPECT_EQ(WithCrLf("a\nb\n"), "a\r\nb\r\n");
    EXPECT_EQ(WithCrLf("a\r\n"), "a\r\r\n");  // as Windows text mode writes it
}

TEST(CutUtf8, KeepsWholeCharactersWithinTheLimit) {
    struct Case {
        const char* name;
        std::string text;
        size_t max;
        std::string expected;
    };
    // The limit counts bytes: "a宋体" cut at 5 keeps "a宋" (4 bytes) because the next character would
    // need bytes 5 to 7.
    const Case cases[] = {
        {"shorter", "abc", 5, "abc"},
        {"exact", "abc", 3, "abc"},
        {"ascii", "abcdef", 4, "abcd"},
        {"cut after a whole character", "a宋体", 4, "a宋"},
        {"cut inside a three-byte character", "a宋体", 5, "a宋"},
        {"cut inside the first character", "宋", 2, ""},
        {"cut inside a four-byte character", "a\xF0\x9F\x98\x80", 4, "a"},
        {"zero", "abc", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CutUtf8(c.text, c.max), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace quorbel
