// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

#include "tests/support/convert_fixture.h"
#include "text/encoding.h"

namespace quorbel {
namespace {

using testing::Comment;

// Builds the exact Dialogue line expected: times, style, a \move from (x1, y1) to (x2, y2), the
// colour as six upper-case hex digits and the font size, then the raw text.
std::string Event(const char* start, const char* end, const char* style, int x1, int y1, int x2, int y2,
                  uint32_t colour, int fs, const std::string& text) {
    char head[256];
    std::snprintf(head, sizeof head,
                  "Dialogue: Marked=0,%s,%s,%s,Tivok,0000,0000,0000,,{\\move(%i, %i, %i, %i)\\c&H%06X\\fs%i}", start,
                  end, style, x1, y1, x2, y2, colour, fs);
    return head + text;
}

// One-line white size-25 scrolling comments at 1.0 s in lane 0 and 1.
std::string ScrollAt1(int x1, int y, int x2, const std::string& text) {
    // Scrolling lasts the default 3 s, so 1.00 ends at 4.00; the same y at both ends keeps the
    // motion horizontal.
    return Event("0:00:01.00", "0:00:04.00", "Medium", x1, y, x2, y, 0xFFFFFF, 25, text);
}

// Times no script can hold; with 1e13 they show that such comments are not written and take no
// lane.
const double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();

// One expected conversion: the comments, a change made to default options, and the complete event
// lines in order.
struct PlacementCase {
    const char* name;
    CommentList comments;
    std::function<void(ConversionOptions&)> options;
    std::vector<std::string> events;
};

// Widths with the default spacings: one narrow unit at size 25 is 12 wide, "abc" 39; a line of width w scrolls
// from x1 = trunc(w / 2 + 358) to x2 = trunc(w / 2 - W); Medium lane 0 is y = 25, lane 1 y = 60, a line step 25.
TEST(PlaceComment, HandlesEveryKindOfComment) {
    const auto keep = [](ConversionOptions&) {};
    // Worked case: "a" is 12 wide at size 25, so x1 = trunc(6 + 358) = 364 and x2 = trunc(6 - 12)
    // = -6, the pair most cases use; top, bottom and static comments without leading blanks sit at
    // x 256.
    const PlacementCase cases[] = {
        {"two lines scroll in lane 0, the second 25 lower",
         {Comment(1.0, u"a\nb")},
         keep,
         {ScrollAt1(364, 25, -6, "a"), ScrollAt1(364, 50, -6, "b")}},
        {"empty or line feeds only: nothing", {Comment(1.0, u""), Comment(1.0, u"\n\n\n")}, keep, {}},
        {"leading empty lines take no position, inner ones do",
         {Comment(1.0, u"\n\na\n\nb")},
         keep,
         {ScrollAt1(364, 25, -6, "a"), ScrollAt1(364, 76, -6, "b")}},             // 25 + trunc(2 x 384 / 15)
        {"a blank line is kept trimmed; its trailing blanks still move the end",  // W 39, trail 39 - (-1)
         {Comment(1.0, u"   ")},
         keep,
         {ScrollAt1(357, 25, -19, "")}},
        {"a text ending in a line feed takes lane 0 without a search",
         {Comment(1.0, u"x"), Comment(1.0, u"abc\n"), Comment(1.0, u"abc")},
         keep,
         {ScrollAt1(364, 25, -6, "x"), ScrollAt1(377, 25, -19, "abc"), ScrollAt1(377, 60, -19, "abc")}},
        {"carriage returns and trailing blanks are trimmed, the widest line's trail kept",  // W 39 "ab\r", trail 13
         {Comment(1.0, u"ab\r\na")},
         keep,
         {ScrollAt1(371, 25, -19, "ab"), ScrollAt1(364, 50, -26, "a")}},
        // "abc" frees lane 0 at 1 + 3 x 38.6 / 397 = 1.29, so "x" at 1.5 takes it; measured with its trailing blanks
        // it would free at 1.75 and "x" would go to lane 1.
        {"a scrolling line's trailing blanks move its end but do not hold its lane",  // W 120, trail 81
         {Comment(1.0, u"abc      "), Comment(1.5, u"x")},
         keep,
         {ScrollAt1(377, 25, -60, "abc"),
          Event("0:00:01.50", "0:00:04.50", "Medium", 364, 25, -6, 25, 0xFFFFFF, 25, "x")}},
        {"static leading blanks push right by 1.5 x spacing per counted blank",  // w = 12.5 + 75 + 3 = 90, k 2
         {Comment(1.0, u"\u3000\u3000\u3000x", 0)},
         keep,
         {Event("0:00:01.00", "24000:00:01.00", "Medium", 259, 25, 259, 25, 0xFFFFFF, 25, "\u3000\u3000\u3000x")}},
        {"effects only drops plain white one-line static and scrolling comments",
         {Comment(1.0, u"w"), Comment(1.0, u"r", 1, 25, 0x0000FF), Comment(2.0, u"a\nb"), Comment(3.0, u"t", 5),
          Comment(4.0, u"s", 0), Comment(5.0, u"abc\n")},
         [](ConversionOptions& o) { o.effectsOnly = 1; },
         {Event("0:00:01.00", "0:00:04.00", "Medium", 364, 25, -6, 25, 0x0000FF, 25, "r"),
          Event("0:00:02.00", "0:00:05.00", "Medium", 364, 25, -6, 25, 0xFFFFFF, 25, "a"),
          Event("0:00:02.00", "0:00:05.00", "Medium", 364, 50, -6, 50, 0xFFFFFF, 25, "b"),
          Event("0:00:03.00", "0:00:06.00", "Medium", 256, 25, 256, 25, 0xFFFFFF, 25, "t")}},
        {"size 20 is Compact with its own geometry",  // L = F = 19, h = 20.2: y = 0 + 20
         {Comment(1.0, u"ab", 1, 20)},
         keep,
         {Event("0:00:01.00", "0:00:04.00", "Compact", 368, 20, -10, 20, 0xFFFFFF, 20, "ab")}},
        {"mode 7 is no kind; negative modes scroll",
         {Comment(1.0, u"seven", 7), Comment(1.0, u"n", -1)},
         keep,
         {ScrollAt1(364, 25, -6, "n")}},
        {"old format: mode 4 is no kind, 1 scrolls",
         {Comment(1.0, u"four", 4, 24), Comment(1.0, u"n", 1, 24)},
         [](ConversionOptions& o) { o.newFormat = 0; },
         {Event("0:00:01.00", "0:00:04.00", "Medium", 364, 24, -6, 24, 0xFFFFFF, 24, "n")}},
        {"sizes without a place are not written and take no lane",
         {Comment(1.0, u"zero", 1, 0), Comment(1.0, u"minus", 1, -5), Comment(1.0, u"huge", 1, 100000),
          Comment(1.0, u"no lane", 1, 767), Comment(1.0, u"x")},
         keep,
         {ScrollAt1(364, 25, -6, "x")}},
        {"times that cannot be written are not written and take no lane",
         {Comment(kInf, u"inf"), Comment(kNan, u"nan"), Comment(1e13, u"far"), Comment(7730941132799.0, u"end", 0),
          Comment(1.0, u"x")},
         keep,
         {ScrollAt1(364, 25, -6, "x")}},
        {"characters outside the BMP are written whole and count two units",  // w = 2 x 25 + 1
         {Comment(1.0, u"😀")},
         keep,
         {ScrollAt1(383, 25, -25, "😀")}},
        {"top and bottom: centred, bottom from the last lane; several lines from lane 0",
         {Comment(1.0, u"t", 5), Comment(1.0, u"b", 4), Comment(1.0, u"a\nb", 4)},
         keep,
         {Event("0:00:01.00", "0:00:04.00", "Medium", 256, 25, 256, 25, 0xFFFFFF, 25, "t"),
          Event("0:00:01.00", "0:00:04.00", "Medium", 256, 375, 256, 375, 0xFFFFFF, 25, "b"),  // -9 + 384
          Event("0:00:01.00", "0:00:04.00", "Medium", 256, 25, 256, 25, 0xFFFFFF, 25, "a"),
          Event("0:00:01.00", "0:00:04.00", "Medium", 256, 50, 256, 50, 0xFFFFFF, 25, "b")}},
        {"with every kind switched off only static comments remain",
         {Comment(1.0, u"s", 1), Comment(1.0, u"t", 5), Comment(1.0, u"b", 4), Comment(1.0, u"z", 0)},
         [](ConversionOptions& o) { o.convertScrolling = o.convertTop = o.convertBottom = 0; },
         {Event("0:00:01.00", "24000:00:01.00", "Medium", 256, 25, 256, 25, 0xFFFFFF, 25, "z")}},
    };
    // Each case starts from fresh default options and its own copy of the comments.
    for (const PlacementCase& c : cases) {
        CommentList list = c.comments;
        ConversionOptions options;
        c.options(options);
        const testing::Conversion conversion = testing::Convert(list, options);
        // A result of 0 is expected even when no event is written.
        EXPECT_EQ(conversion.result, 0) << c.name;
        // Events are compared whole, so any change in position, rounding, timing or text of one
        // line fails the case.
        EXPECT_EQ(conversion.events, c.events) << c.name;
    }
}

TEST(PlaceComment, HugeTextsAreWrittenWhole) {
    // One line of 1 << 20 narrow units, then a second comment of 20000 "ab" lines.
    CommentList list = {Comment(1.0, std::u16string(1 << 20, u'x'))};
    std::u16string manyLines;
    for (int i = 0; i < 20000; ++i) {
        manyLines += u"ab\n";
    }
    list.push_back(Comment(2.0, manyLines));
    const testing::Conversion conversion = testing::Convert(list);
    // The many-line comment's trailing line feed adds no line: 1 + 20000 events.
    ASSERT_EQ(conversion.events.size(), 20001u);
    // w = 1048576 x 12.5 + 1048575 = 14155775.
    EXPECT_EQ(conversion.events[0], ScrollAt1(7078245, 25, -7077887, std::string(1 << 20, 'x')));
    // "ab" is 26 wide, so x1 = trunc(13 + 358) = 371 and x2 = trunc(13 - 26) = -13.
    EXPECT_EQ(conversion.events.back(), Event("0:00:02.00", "0:00:05.00", "Medium", 371, 511999, -13, 511999, 0xFFFFFF,
                                              25, "ab"));  // 25 + trunc(19999 x 384 / 15)
}

// Past 32768 lines a comment is an attack on the output's size: its later lines, far below the screen, are left out.
TEST(PlaceComment, LinesPastTheLimitAreLeftOut) {
    std::u16string manyLines;
    for (int i = 0; i < 40000; ++i) {
        manyLines += u"ab\n";
    }
    CommentList list = {Comment(1.0, manyLines), Comment(2.0, u"after")};
    const testing::Conversion conversion = testing::Convert(list);
    // 40000 lines are cut to 32768, plus the single event of the comment after them.
    ASSERT_EQ(conversion.events.size(), 32769u);
    // The later comment is still placed after the cut one.
    EXPECT_NE(conversion.events.back().find("}after"), std::string::npos);
}

TEST(LeadingIndent, CountsBlanksFollowedByBlanks) {
    const struct {
        std::u16string text;
        int indent;
    } cases[] = {
        {u"", 0}, {u"a", 0}, {u" a", 0}, {u"  a", 1}, {u"\u3000 \u3000a", 2}, {u"   ", 2}, {u"\t\ta", 0}, {u"a  b", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LeadingIndent(c.text), c.indent) << Utf16ToUtf8(c.text);
    }
}

}  // namespace
}  // namespace quorbel
