// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "convert/scroll_lanes.h"
#include "convert/text_width.h"
#include "tests/support/convert_fixture.h"

namespace quorbel {
namespace {

using testing::Comment;

TEST(SetUpConverter, FillsTheClassesOfBothFormats) {
    struct Expected {
        int size, gap, laneCount, lineSlots;
    };
    const struct {
        int newFormat;
        Expected big, medium, small;
        int scrollLimit, top, bottom;
        double laneDisplayTime;
    } cases[] = {
        {1, {37, 5, 9, 10}, {25, 10, 11, 15}, {15, 6, 18, 26}, 4, 5, 4, 4.5},
        {0, {35, 7, 9, 11}, {24, 11, 11, 16}, {14, 7, 18, 27}, 2, 3, 2, 5.0},
    };
    for (const auto& c : cases) {
        CommentList list = {Comment(1.0, u"x")};
        list[0].startX = 7;
        list[0].endRight = 9;
        ConversionOptions options;
        options.newFormat = c.newFormat;
        options.displayTime = 4.5;
        options.spacingBig = 3;
        SubtitleConverter converter;
        testing::SetUp(converter, list, options);
        const Expected expected[] = {c.big, c.medium, c.small};
        for (int k = kBig; k <= kSmall; ++k) {
            const SizeClass& sizeClass = converter.classes[k];
            EXPECT_EQ(sizeClass.fontSize, expected[k].size) << c.newFormat << k;
            EXPECT_EQ(sizeClass.gap, expected[k].gap);
            EXPECT_EQ(sizeClass.laneCount, expected[k].laneCount);
            EXPECT_EQ(sizeClass.lineSlots, expected[k].lineSlots);
            EXPECT_EQ(sizeClass.scrollFree, std::vector<double>(expected[k].laneCount, 0.0));
            EXPECT_EQ(sizeClass.fixedEnd, std::vector<double>(expected[k].laneCount, 0.0));
        }
        EXPECT_EQ(converter.classes[kBig].spacing, 3);  // spacings are kept in the old format too
        EXPECT_EQ(converter.scrollModeLimit, c.scrollLimit);
        EXPECT_EQ(converter.topMode, c.top);
        EXPECT_EQ(converter.bottomMode, c.bottom);
        EXPECT_EQ(converter.laneDisplayTime, c.laneDisplayTime);
        EXPECT_EQ(list[0].startX, 358);
        EXPECT_EQ(list[0].endRight, 0);
    }
}

TEST(SizeClasses, ClassSpacingAndGeometryOfEverySize) {
    CommentList list;
    SubtitleConverter converter;
    testing::SetUp(converter, list);  // spacings 2, 1, 1
    const struct {
        int size, sizeClass, spacing, laneCount, lineSlots;
    } cases[] = {
        {37, kBig, 2, 9, 10},     {25, kMedium, 1, 11, 15}, {15, kSmall, 1, 18, 26},
        {20, kMedium, 0, 19, 19},  // equally near Medium and Small: Medium; below Medium: no spacing
        {31, kBig, 2, 12, 12},     // equally near Big and Medium: Big
        {10, kSmall, 0, 38, 38},  {1, kSmall, 0, 384, 384}, {100, kBig, 2, 4, 4},
        {766, kBig, 2, 1, 1},     {767, kBig, 2, 0, 1},  // 384 / 769 + 0.5 < 1: no lane
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassOf(converter, c.size), c.sizeClass) << c.size;
        EXPECT_EQ(SpacingOf(converter, c.size), c.spacing) << c.size;
        const SizeGeometry geometry = LaneGeometry(converter, c.size);
        EXPECT_EQ(geometry.laneCount, c.laneCount) << c.size;
        EXPECT_EQ(geometry.lineSlots, c.lineSlots) << c.size;
    }
}

TEST(MeasureTextWidth, CountsUtf16UnitsAndSpacing) {
    CommentList list;
    SubtitleConverter converter;
    testing::SetUp(converter, list);
    const struct {
        int size;
        std::u16string text;
        int width;
    } cases[] = {
        {25, u"Hello", 66},  // 5 x 12.5 + 4 x 1
        {25, u"", -1},       // no units: minus the spacing
        {20, u"", 0},        // Compact sizes have no spacing
        {25, u"中文", 51},   // 2 x 25 + 1
        {25, u"a😀", 64},     // the emoji is two units: 12.5 + 2 x 25 + 2
        {37, u"A", 18},      // truncated
        {15, u"ab", 16},    {20, u"abc", 30}, {1, u"a", 0}, {25, u"\u00e9", 25},  // only units below 0x80 are narrow
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MeasureTextWidth(converter, c.size, c.text), c.width) << c.size;
    }
}

TEST(MeasureTextWidth, SaturatesInsteadOfOverflowing) {
    CommentList list;
    SubtitleConverter converter;
    testing::SetUp(converter, list);
    EXPECT_EQ(MeasureTextWidth(converter, 768, std::u16string(4000000, u'中')), 2147483647);
}

struct Lanes {
    CommentList list;
    SubtitleConverter converter;
    explicit Lanes(ConversionOptions options = {}) { testing::SetUp(converter, list, options); }
    // Places a one-line scrolling comment the way placement does and returns its lane and cut.
    ScrollLaneChoice Scroll(CommentRecord record) {
        record.startX = kEntryX;
        const ScrollLaneChoice choice = FindScrollLane(converter, record, record.text);
        std::vector<CommentLine> lines = {{record.text, 0}};
        if (choice.cut != -1) {
            SplitForBackoff(converter, record, choice.lane, choice.cut, choice.savedFree, choice.savedSpeed,
                            record.text);
        }
        MarkScrollLanes(converter, choice.lane, lines, record);
        return choice;
    }
};

TEST(FindScrollLane, TakesTheFirstFreeLaneElseTheEarliest) {
    Lanes lanes;
    EXPECT_EQ(lanes.Scroll(Comment(-1.0, u"before the start")).lane, 0);  // nothing free yet: earliest, lane 0
    Lanes fresh;
    EXPECT_EQ(fresh.Scroll(Comment(1.0, u"Hello")).lane, 0);
    // Same time, same size: the next lane; the first comment blocked lane 0 of every class (its middle is 17).
    EXPECT_EQ(fresh.Scroll(Comment(1.0, u"Hello")).lane, 1);
    EXPECT_EQ(fresh.converter.classes[kBig].scrollFree[0], 1 + 3 * (424 - 358.4) / 424);
    EXPECT_GT(fresh.converter.classes[kSmall].scrollFree[0], 0.0);
    // Lane 1 of Medium (34..69, middle 51.5) is Big lane 1 and Small lane 2.
    EXPECT_GT(fresh.converter.classes[kBig].scrollFree[1], 0.0);
    EXPECT_GT(fresh.converter.classes[kSmall].scrollFree[2], 0.0);
    EXPECT_EQ(fresh.converter.classes[kSmall].scrollFree[1], 0.0);
    // Once the first comment's right edge has passed the entry line, lane 0 takes new comments again.
    EXPECT_EQ(fresh.Scroll(Comment(1.5, u"Hello")).lane, 0);

    // Every lane busy: the one that frees first, the lowest among equals; the excluded lane is skipped.
    Lanes busy;
    for (double& free : busy.converter.classes[kMedium].scrollFree) {
        free = 10.0;
    }
    busy.converter.classes[kMedium].scrollFree[3] = 9.0;
    busy.converter.classes[kMedium].scrollFree[5] = 9.0;
    CommentRecord record = Comment(2.0, u"x");
    record.startX = kEntryX;
    EXPECT_EQ(FindScrollLane(busy.converter, record, record.text).lane, 3);
    record.excludedLane = 3;
    EXPECT_EQ(FindScrollLane(busy.converter, record, record.text).lane, 5);
}

TEST(FindScrollLane, CutsOnlyAFasterCommentWithBackoffOn) {
    const CommentRecord slow = Comment(1.0, u"Hello");
    const CommentRecord fast = Comment(2.0, u"Faster comment here!");
    const CommentRecord slower = Comment(2.0, u"Hi");
    {
        Lanes lanes;
        lanes.Scroll(slow);
        const ScrollLaneChoice choice = lanes.Scroll(fast);
        EXPECT_EQ(choice.lane, 0);
        EXPECT_EQ(choice.cut, 124);
        EXPECT_EQ(choice.savedFree, 1 + 3 * (424 - 358.4) / 424);
        EXPECT_EQ(choice.savedSpeed, 424 / 3.0);
    }
    {
        Lanes lanes;
        lanes.Scroll(slow);
        EXPECT_EQ(lanes.Scroll(slower).cut, -1);
    }
    {
        ConversionOptions options;
        options.scrollBackoff = 0;
        Lanes lanes(options);
        lanes.Scroll(slow);
        const ScrollLaneChoice choice = lanes.Scroll(fast);
        EXPECT_EQ(choice.lane, 0);
        EXPECT_EQ(choice.cut, -1);
    }
    {
        // Much later the faster comment cannot reach the slower one before the left edge: cut <= 0, no cut.
        Lanes lanes;
        lanes.Scroll(slow);
        CommentRecord late = fast;
        late.playTime = 4.0;
        EXPECT_EQ(lanes.Scroll(late).cut, -1);
    }
}

TEST(SplitForBackoff, ShortensTheRecordAndQueuesItsContinuation) {
    Lanes lanes;
    lanes.list = {Comment(1.0, u"Hello"), Comment(2.0, u"Faster comment here!")};
    testing::SetUp(lanes.converter, lanes.list);
    CommentRecord record;
    ASSERT_TRUE(lanes.converter.queue->Next(record));
    lanes.Scroll(record);
    ASSERT_TRUE(lanes.converter.queue->Next(record));
    const ScrollLaneChoice choice = FindScrollLane(lanes.converter, record, record.text);
    ASSERT_TRUE(SplitForBackoff(lanes.converter, record, choice.lane, choice.cut, choice.savedFree, choice.savedSpeed,
                                record.text));
    const double dt = 234 * 3.0 / 627;
    EXPECT_EQ(record.duration, dt);
    EXPECT_EQ(record.endRight, 269 + 124);
    CommentRecord continuation;
    ASSERT_TRUE(lanes.converter.queue->Next(continuation));
    EXPECT_EQ(continuation.playTime, 2.0 + dt);
    EXPECT_EQ(continuation.duration, 3.0 - dt);
    EXPECT_EQ(continuation.startX, 124);
    EXPECT_EQ(continuation.endRight, 0);
    EXPECT_EQ(continuation.excludedLane, 0);
    EXPECT_EQ(continuation.savedLaneFree, choice.savedFree);
    EXPECT_EQ(continuation.savedLaneSpeed, choice.savedSpeed);
    EXPECT_EQ(continuation.ownFreeTime, 2.0 + 3.0 * (627 - 358.4) / 627);
    EXPECT_FALSE(lanes.converter.queue->Next(continuation));
    // It belongs after every other record, so it ends the list.
    lanes.converter.queue->Finish();
    ASSERT_EQ(lanes.list.size(), 3u);
    EXPECT_EQ(lanes.list[2].startX, 124);

    // A display time that is not positive would put the continuation before the record: no split.
    CommentRecord backwards = Comment(2.0, u"Faster comment here!", 1, 25, 0xFFFFFF, -3.0);
    backwards.startX = kEntryX;
    EXPECT_FALSE(SplitForBackoff(lanes.converter, backwards, 0, 124, 0, 0, backwards.text));
    EXPECT_EQ(backwards.duration, -3.0);
    EXPECT_EQ(backwards.endRight, 0);
}

TEST(FixedLanes, TopAndBottomScanFromTheirEdges) {
    Lanes lanes;
    EXPECT_EQ(FindTopLane(lanes.converter, 1.0, 25), 0);
    EXPECT_EQ(FindBottomLane(lanes.converter, 1.0, 25), 10);
    std::vector<double>& ends = lanes.converter.classes[kMedium].fixedEnd;
    ends.assign(11, 8.0);
    ends[0] = 5.0;
    ends[10] = 5.0;
    ends[4] = 6.0;
    ends[6] = 6.0;
    EXPECT_EQ(FindTopLane(lanes.converter, 5.0, 25), 0);  // free exactly at its end time
    EXPECT_EQ(FindBottomLane(lanes.converter, 5.0, 25), 10);
    ends[0] = ends[10] = 7.0;
    EXPECT_EQ(FindTopLane(lanes.converter, 5.0, 25), 4);  // none free: the first to end in scan order
    EXPECT_EQ(FindBottomLane(lanes.converter, 5.0, 25), 6);

    // The lane is kept for the display time, in the old format for 5 s whatever the comment's duration.
    for (int newFormat : {1, 0}) {
        ConversionOptions options;
        options.newFormat = newFormat;
        options.displayTime = 2.0;
        Lanes marked(options);
        const std::u16string text = u"top";
        MarkFixedLanes(marked.converter, 0, {{text, 0}}, marked.converter.classes[kMedium].fontSize, 10.0);
        EXPECT_EQ(marked.converter.classes[kMedium].fixedEnd[0], newFormat ? 12.0 : 15.0);
        EXPECT_EQ(marked.converter.classes[kBig].fixedEnd[0], newFormat ? 12.0 : 15.0);
        EXPECT_EQ(marked.converter.classes[kMedium].scrollFree[0], 0.0);
    }
}

}  // namespace
}  // namespace quorbel
