// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/ssa_writer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "convert/comment_list_conversion.h"
#include "platform/paths.h"
#include "tests/support/convert_fixture.h"
#include "tests/support/temp_folder.h"
#include "text/encoding.h"

namespace quorbel {
namespace {

using testing::Comment;

std::string Utf16LeFile(const std::string& utf8) {
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : Utf8ToUtf16(utf8)) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

std::string Header(const std::string& title, int big, int medium, int small, const char* font = "宋体") {
    auto style = [&](const char* name, int size, int spacing) {
        return std::string("Style: ") + name + ", " + font + "," + std::to_string(size) +
               ",11861244,11861244,0,-2147483640,-1,0,0,0,100,100," + std::to_string(spacing) +
               ",0.00,1,1,0,2,30,30,30,1\r\n";
    };
    return "[Script Info]\r\nTitle: " + title +
           "\r\nOriginal Script: Tivok\r\nScript Updated By: Tivok2SSA Translator\r\nScriptType: v4.00\r\n"
           "Collisions: Normal\r\nPlayResY: 384\r\nPlayDepth: 32\r\nTimer: 100.0000\r\n\r\n"
           "[V4+ Styles]\r\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, TertiaryColour, "
           "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, "
           "Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\r\n" +
           style("Medium", medium, 1) + style("Big", big, 2) + style("Small", small, 1) + style("Compact", small, 0) +
           style("Default", small, 1) +
           "\r\n[Events]\r\nFormat: Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n";
}

// Derived by hand with the default settings (spacings 2,1,1, display 3 s, current format):
// Medium h = 384/11 = 34.909, so a lane-0 line sits at y = trunc(25 - h) + trunc(h) = -9 + 34 = 25; lane 1 at
// -9 + trunc(2h) = 60. Big h = 42.667: y = -5 + 42 = 37. Small h = 21.333, lane 17: y = -6 + trunc(18h) = 378.
// 1.0 "Hello": w = trunc(5 x 12.5 + 4) = 66; lane 0; x1 = trunc(33 + 358) = 391, x2 = trunc(33 - 66) = -33.
//   Its lane frees at 1 + 3 x (424 - 358.4) / 424 = 1.4642, speed 424 / 3 = 141.33.
// 2.0 "Faster comment here!": w = trunc(20 x 12.5 + 19) = 269, v = 627 / 3 = 209 > 141.33, lane 0 is free since
//   (2 - 1.4642) x 141.33 > 0.4; cut = trunc(358 - 209 x 0.5358 x 141.33 / (209 - 141.33)) = 124;
//   dt = 234 x 3 / 627 = 1.1196: ends at 3.11; x1 = trunc(134.5 + 358) = 492; x2 = trunc(134.5 + (393 - 269)) = 258.
// 3.0 top "Top" size 37 red: w = trunc(3 x 18.5 + 2 x 2) = 59, lane 0, x = trunc(29.5 + 256 - 29.5) = 256.
// 3.1196 the continuation: from x = 124, lane 1 (lane 0 excluded), ends at 3.1196 + 1.8804 = 5.00;
//   x1 = trunc(134.5 + 124) = 258, x2 = trunc(134.5 - 269) = -134.
// 3.2 mode 7: not written.
// 3.5 bottom "底部" size 15 green: w = trunc(2 x 15 + 1) = 31, bottom lane 17, x = 256.
// 4.0 static "  Hi\nthere ": widths 53 and 80 (W = 80, trail 80 - 66 = 14); "  Hi" has one counted blank:
//   x = trunc(26.5 + (256 - 40) + 1.5 x 1 x 1) = 244; "there": x = trunc(33 + 216) = 249, one line step
//   trunc(384 / 15) = 25 lower; ends 86400000 s later: 24000:00:04.00.
TEST(WriteSsaFile, WritesTheHandDerivedScript) {
    CommentList list = {
        Comment(1.0, u"Hello"),    Comment(2.0, u"Faster comment here!"),  Comment(3.0, u"Top", 5, 37, 0x0000FF),
        Comment(3.2, u"never", 7), Comment(3.5, u"底部", 4, 15, 0x00FF00), Comment(4.0, u"  Hi\nthere ", 0),
    };
    testing::TempFolder folder;
    const std::string base = folder.File("golden.xml");
    ASSERT_TRUE(ConvertCommentList(list, base, ConversionOptions{}).Ok());

    const std::string expected =
        Header(base, 37, 25, 15) +
        "Dialogue: Marked=0,0:00:01.00,0:00:04.00,Medium,Tivok,0000,0000,0000,,{\\move(391, 25, -33, 25)"
        "\\c&HFFFFFF\\fs25}Hello\r\n"
        "Dialogue: Marked=0,0:00:02.00,0:00:03.11,Medium,Tivok,0000,0000,0000,,{\\move(492, 25, 258, 25)"
        "\\c&HFFFFFF\\fs25}Faster comment here!\r\n"
        "Dialogue: Marked=0,0:00:03.00,0:00:06.00,Big,Tivok,0000,0000,0000,,{\\move(256, 37, 256, 37)"
        "\\c&H0000FF\\fs37}Top\r\n"
        "Dialogue: Marked=0,0:00:03.11,0:00:05.00,Medium,Tivok,0000,0000,0000,,{\\move(258, 60, -134, 60)"
        "\\c&HFFFFFF\\fs25}Faster comment here!\r\n"
        "Dialogue: Marked=0,0:00:03.50,0:00:06.50,Small,Tivok,0000,0000,0000,,{\\move(256, 378, 256, 378)"
        "\\c&H00FF00\\fs15}底部\r\n"
        "Dialogue: Marked=0,0:00:04.00,24000:00:04.00,Medium,Tivok,0000,0000,0000,,{\\move(244, 25, 244, 25)"
        "\\c&HFFFFFF\\fs25}  Hi\r\n"
        "Dialogue: Marked=0,0:00:04.00,24000:00:04.00,Medium,Tivok,0000,0000,0000,,{\\move(249, 50, 249, 50)"
        "\\c&HFFFFFF\\fs25}there\r\n";
    EXPECT_EQ(testing::ReadFileBytes(base + ".ssa"), Utf16LeFile(expected));
    // The continuation joined the list after the top comment, before the comment it precedes in time.
    ASSERT_EQ(list.size(), 7u);
    EXPECT_EQ(list[3].startX, 124);
    EXPECT_EQ(list[3].excludedLane, 0);
    EXPECT_EQ(list[4].text, u"never");
}

// Old format, derived by hand: sizes 35/24/14; modes below 2 scroll, 3 is top, 2 bottom, so 4 is no kind.
// -1.95 "neg" size 25 scrolls with the Medium style (nearest class) and its own geometry L = trunc(384/26 + 0.5)
//   = 15, h = 25.6: y = trunc(-0.6) + 25 = 25. No lane is free before 0, so lane 0 (earliest); w = trunc(37.5 + 2)
//   = 39: x1 = trunc(19.5 + 358) = 377, x2 = trunc(19.5 - 39) = -19. Times as C computes them: 0:00:-1.-95.
// 0.5 top "Old" size 24 (Medium, h = 384/11): w = trunc(36 + 2) = 38, y = trunc(24 - 34.9) + 34 = 24.
TEST(WriteSsaFile, WritesTheOldFormat) {
    CommentList list = {
        Comment(-1.95, u"neg", 1, 25),
        Comment(0.5, u"Old", 3, 24),
        Comment(0.6, u"not a kind", 4, 24),
    };
    ConversionOptions options;
    options.newFormat = 0;
    testing::TempFolder folder;
    const std::string base = folder.File("old.xml");
    ASSERT_TRUE(ConvertCommentList(list, base, options).Ok());
    const std::string expected =
        Header(base, 35, 24, 14) +
        "Dialogue: Marked=0,0:00:-1.-95,0:00:01.05,Medium,Tivok,0000,0000,0000,,{\\move(377, 25, -19, 25)"
        "\\c&HFFFFFF\\fs25}neg\r\n"
        "Dialogue: Marked=0,0:00:00.50,0:00:03.50,Medium,Tivok,0000,0000,0000,,{\\move(256, 24, 256, 24)"
        "\\c&HFFFFFF\\fs24}Old\r\n";
    EXPECT_EQ(testing::ReadFileBytes(base + ".ssa"), Utf16LeFile(expected));
}

TEST(WriteSsaFile, EmptyListGivesTheSectionsOnly) {
    CommentList list;
    testing::TempFolder folder;
    const std::string base = folder.File("empty.xml");
    ConversionOptions options;
    options.fontName = "Sans";
    ASSERT_TRUE(ConvertCommentList(list, base, options).Ok());
    const std::string bytes = testing::ReadFileBytes(base + ".ssa");
    EXPECT_EQ(bytes, Utf16LeFile(Header(base, 37, 25, 15, "Sans")));
    EXPECT_EQ(bytes.substr(0, 4), std::string("\xFF\xFE\x5B\x00", 4));
}

TEST(WriteSsaFile, OutputThatCannotBeCreatedFailsWithoutWriting) {
    testing::TempFolder folder;
    CommentList list = {Comment(1.0, u"x")};
    const Outcome converted = ConvertCommentList(list, folder.File("missing/sub/c.xml"), {});
    EXPECT_EQ(converted.Kind(), OutcomeKind::CannotWrite);
    EXPECT_EQ(converted.Message(), "No such file or directory");
    EXPECT_FALSE(PathExists(folder.File("missing")));
}

TEST(WriteSsaFile, FullDiskFailsAndKeepsWhatWasWritten) {
    testing::TempFolder folder;
    CommentList list;
    for (int i = 0; i < 20000; ++i) {
        list.push_back(Comment(i * 0.1, u"a comment that fills the disk"));
    }
    const uint64_t limits[] = {0, 1, 1000, 1500000};
    for (uint64_t limit : limits) {
        SubtitleConverter converter;
        const std::string base = folder.File("full" + std::to_string(limit));
        SetUpConverter(converter, list, base, {});
        converter.output.FailWritesAfter(limit);
        EXPECT_EQ(WriteSsaFile(converter), -1) << limit;
        EXPECT_EQ(converter.failure, "No space left on device");
        TearDownConverter(converter);
        EXPECT_EQ(testing::ReadFileBytes(base + ".ssa").size(), limit);
    }
}

// Where a second core is free, a thread of its own writes the script while the next block is laid out. Neither the
// bytes nor a full disk's failure may depend on that, in either layout.
TEST(WriteSsaFile, ScriptsAndFullDisksAreTheSameOnOneCoreAsOnTwo) {
    testing::TempFolder folder;
    CommentList comments;
    for (int i = 0; i < 40000; ++i) {
        comments.push_back(Comment(i * 0.2, u"弹幕 {a} \\N " + Utf8ToUtf16(std::to_string(i)), 1 + i % 5));
    }
    for (const bool readable : {false, true}) {
        SCOPED_TRACE(readable ? "readable" : "classic");
        ConversionOptions options;
        options.layout.readable = readable;
        const auto convert = [&](bool oneCore, uint64_t room) {
            std::optional<testing::OneCore> single;
            if (oneCore) {
                single.emplace();
            }
            CommentList list = comments;
            options.disk = WriteLimit{room};
            const std::string base = folder.File("c.xml");
            const Outcome converted = ConvertCommentList(list, base, options);
            return std::make_pair(converted.Message(), testing::ReadFileBytes(base + ".ssa"));
        };
        const auto whole = convert(true, WriteLimit::kNone);
        ASSERT_GT(whole.second.size(), 4u << 20);  // several of the writer's blocks
        EXPECT_EQ(convert(false, WriteLimit::kNone), whole);
        for (const uint64_t room : {uint64_t{0}, uint64_t{3} << 20, whole.second.size() - 1}) {
            const auto two = convert(false, room);
            EXPECT_EQ(two.first, "No space left on device") << room;
            EXPECT_EQ(two.second, whole.second.substr(0, room)) << room;
            EXPECT_EQ(convert(true, room), two) << room;
        }
    }
}

TEST(FormatSsaTime, UsesTruncatingIntegerArithmetic) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0.0, "0:00:00.00"},
        {3600 + 120 + 5.678, "1:02:05.67"},
        {12.5 + 86400000.0, "24000:00:12.50"},
        {-1.95, "0:00:-1.-95"},
        {-0.5, "0:00:00.-50"},
        {-3725.5, "-1:-2:-5.-50"},
        {59.999, "0:00:59.99"},
        {7730941132799.0, "2147483647:59:59.00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatSsaTime(c.seconds), c.text) << c.seconds;
    }
    // Hours beyond 32 bits and infinities cannot be written.
    EXPECT_EQ(FormatSsaTime(7730941132800.0), "");
    EXPECT_EQ(FormatSsaTime(1.0 / 0.0), "");
    EXPECT_EQ(FormatSsaTime(-1.0 / 0.0), "");
}

}  // namespace
}  // namespace quorbel
