// SPDX-License-Identifier: GPL-3.0-or-later
// The readable layout judged by its geometry: no two events of one kind share pixels at any time, whatever the
// comments; plus the lane rules in numbers and the escaping of texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "convert/ass_text.h"
#include "convert/readable_lanes.h"
#include "convert/readable_layout.h"
#include "convert/text_metrics.h"
#include "tests/support/convert_fixture.h"
#include "text/encoding.h"

namespace quorbel {
namespace {

using testing::Comment;

// One written event, read back from the script.
struct Shown {
    double start = 0, end = 0;
    bool moving = false;
    double x1 = 0, x2 = 0, y = 0;  // moving: left edge from x1 to x2; still: centre x1
    double size = 0;
    int lines = 1;
    std::string text;
};

std::vector<Shown> ReadEvents(const std::vector<std::string>& lines, double styleSize) {
    static const std::regex event(
        R"(Dialogue: 0,(\d+):(\d\d):(\d\d)\.(\d\d),(\d+):(\d\d):(\d\d)\.(\d\d),Danmaku,,0,0,0,,\{([^}]*)\}(.*))");
    static const std::regex move(R"(\\move\((-?\d+),(-?\d+),(-?\d+),(-?\d+)\))");
    static const std::regex pos(R"(\\an8\\pos\((-?\d+),(-?\d+)\))");
    static const std::regex fs(R"(\\fs([\d.]+))");
    std::vector<Shown> shown;
    for (const std::string& line : lines) {
        std::smatch m;
        if (!std::regex_match(line, m, event)) {
            ADD_FAILURE() << "unexpected event: " << line;
            continue;
        }
        Shown s;
        s.start = std::stoi(m[1]) * 3600 + std::stoi(m[2]) * 60 + std::stoi(m[3]) + std::stoi(m[4]) / 100.0;
        s.end = std::stoi(m[5]) * 3600 + std::stoi(m[6]) * 60 + std::stoi(m[7]) + std::stoi(m[8]) / 100.0;
        const std::string tags = m[9];
        s.text = m[10];
        std::smatch t;
        if (std::regex_search(tags, t, move)) {
            s.moving = true;
            s.x1 = std::stod(t[1]);
            s.y = std::stod(t[2]);
            s.x2 = std::stod(t[3]);
            EXPECT_EQ(t[2], t[4]) << line;
        } else if (std::regex_search(tags, t, pos)) {
            s.x1 = std::stod(t[1]);
            s.y = std::stod(t[2]);
        } else {
            ADD_FAILURE() << "no position: " << line;
        }
        s.size = std::regex_search(tags, t, fs) ? std::stod(t[1]) : styleSize;
        for (size_t at = s.text.find("\\N"); at != std::string::npos; at = s.text.find("\\N", at + 2)) {
            ++s.lines;
        }
        shown.push_back(s);
    }
    return shown;
}

bool RowsMeet(const Shown& a, const Shown& b) {
    return a.y < b.y + b.size * b.lines && b.y < a.y + a.size * a.lines;
}

// Left edge of a moving event at time t; its width is -x2 (it leaves when its right edge reaches 0).
double LeftAt(const Shown& s, double t) {
    return s.x1 + (s.x2 - s.x1) * (t - s.start) / (s.end - s.start);
}

// Two moving events of rows that meet share pixels at some time of their common life? Their distance is linear in
// time, so it is enough to look at both ends of that life.
bool MoversMeet(const Shown& a, const Shown& b) {
    const double from = std::max(a.start, b.start);
    const double to = std::min(a.end, b.end);
    if (!(from < to) || !RowsMeet(a, b)) {
        return false;
    }
    const auto apart = [&](double t) {
        const double al = LeftAt(a, t), ar = al - a.x2;
        const double bl = LeftAt(b, t), br = bl - b.x2;
        return ar <= bl ? -1 : br <= al ? 1 : 0;
    };
    const int first = apart(from);
    const int last = apart(to);
    return first == 0 || first != last;
}

bool StillsMeet(const Shown& a, const Shown& b) {
    return std::max(a.start, b.start) < std::min(a.end, b.end) && RowsMeet(a, b);
}

struct LayoutCase {
    const char* name;
    CommentList comments;
    LayoutOptions layout;
    size_t kept;  // events expected; SIZE_MAX: at least one per comment minus drops, checked by the invariant only
};

LayoutOptions Readable(WhenFull whenFull = WhenFull::kWait, double maxDelay = 2.0) {
    LayoutOptions layout;
    layout.readable = true;
    layout.whenFull = whenFull;
    layout.maxDelay = maxDelay;
    return layout;
}

CommentList Burst(int count, double from, double seconds, int mode = 1) {
    CommentList list;
    const std::u16string texts[] = {u"哈哈哈哈",
                                    u"前方高能预警前方高能预警前方高能预警",
                                    u"ok",
                                    u"233333333333",
                                    u"W",
                                    u"这是什么神曲\n第二行",
                                    u"{\\b1}not a tag"};
    for (int i = 0; i < count; ++i) {
        const int size = i % 5 == 0 ? 36 : i % 7 == 0 ? 18 : 25;
        list.push_back(Comment(from + seconds * i / count, texts[i % std::size(texts)], mode, size));
    }
    return list;
}

std::vector<LayoutCase> Cases() {
    std::vector<LayoutCase> cases;
    cases.push_back({"two at once take two lanes", {Comment(1, u"a"), Comment(1, u"b")}, Readable(), 2});
    {
        // A short slow comment, then a long (so faster) one right behind it in a one-lane stage.
        LayoutOptions layout = Readable(WhenFull::kWait, 10);
        layout.scrollArea = 0.05;
        cases.push_back({"a faster comment waits until it cannot catch up",
                         {Comment(0, u"慢"), Comment(0.5, u"一条很长很长很长很长很长很长很长很长的快弹幕")},
                         layout,
                         2});
    }
    cases.push_back({"a burst waits for lanes", Burst(300, 10, 2), Readable(), SIZE_MAX});
    cases.push_back({"a burst drops what finds no lane", Burst(300, 10, 2), Readable(WhenFull::kDrop), SIZE_MAX});
    cases.push_back({"top comments stack", Burst(60, 0, 1, 5), Readable(), SIZE_MAX});
    {
        CommentList mixed = Burst(40, 0, 1, 5);
        const CommentList bottom = Burst(40, 0, 1, 4);
        mixed.insert(mixed.end(), bottom.begin(), bottom.end());
        std::stable_sort(mixed.begin(), mixed.end(),
                         [](const CommentRecord& a, const CommentRecord& b) { return a.playTime < b.playTime; });
        cases.push_back({"top and bottom never cover each other", mixed, Readable(), SIZE_MAX});
    }
    {
        LayoutOptions layout = Readable();
        layout.stageWidth = 640;
        layout.stageHeight = 360;
        layout.fontScale = 2.0;
        cases.push_back({"a small stage with big letters", Burst(200, 0, 5), layout, SIZE_MAX});
    }
    {
        LayoutOptions layout = Readable();
        layout.scrollArea = 0.3;
        layout.bottomMargin = 0.2;
        CommentList list = Burst(150, 0, 3);
        const CommentList bottom = Burst(30, 0, 3, 4);
        list.insert(list.end(), bottom.begin(), bottom.end());
        std::stable_sort(list.begin(), list.end(),
                         [](const CommentRecord& a, const CommentRecord& b) { return a.playTime < b.playTime; });
        cases.push_back({"scroll area and bottom margin", list, layout, SIZE_MAX});
    }
    {
        CommentList hostile = {
            Comment(1, u"static", 0),
            Comment(1, u"no size", 1, 0),
            Comment(1, u"huge", 1, 100000),
            Comment(std::nan(""), u"no time"),
            Comment(-5, u"before the start"),
            Comment(1, u"\n\r\n\n"),
            Comment(1, u""),
            Comment(2, std::u16string(5000, u'长')),
            Comment(2, u"mode 7", 7),
            Comment(3, u"a\n\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm\nn\no\np\nq\nr\ns\nt\nu\nv\nw\nx\ny\nz")};
        hostile[0].duration = 86400000;
        // Written: the static one (for the display time), the long one and the tall one (over every lane).
        cases.push_back({"hostile records", hostile, Readable(), 3});
    }
    return cases;
}

TEST(ReadableLayout, NoTwoEventsOfOneKindSharePixels) {
    for (LayoutCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        ConversionOptions options;
        options.layout = c.layout;
        const size_t comments = c.comments.size();
        const testing::Conversion conversion = testing::Convert(c.comments, options);
        ASSERT_EQ(conversion.result, 0);
        const ReadableGeometry g = ReadableGeometryFor(c.layout);
        const std::vector<Shown> shown = ReadEvents(conversion.events, 25 * g.pixelsPerSize);
        if (c.kept != SIZE_MAX) {
            EXPECT_EQ(shown.size(), c.kept);
        }
        EXPECT_LE(shown.size(), comments);  // never more than one event per comment
        EXPECT_GT(shown.size(), 0u);
        const double usable = g.stageHeight * (1 - c.layout.bottomMargin);
        for (size_t i = 0; i < shown.size(); ++i) {
            const Shown& a = shown[i];
            EXPECT_GE(a.y, 0);
            EXPECT_LE(a.y + a.size * a.lines, usable + 0.5) << a.text;
            if (a.moving) {
                EXPECT_EQ(a.x1, g.stageWidth);
                EXPECT_LE(a.y + a.size * a.lines,
                          g.stageHeight * (1 - c.layout.bottomMargin) * c.layout.scrollArea + 0.5);
            }
            for (size_t j = i + 1; j < shown.size(); ++j) {
                const Shown& b = shown[j];
                if (a.moving && b.moving) {
                    EXPECT_FALSE(MoversMeet(a, b)) << a.text << " @" << a.start << " / " << b.text << " @" << b.start;
                } else if (!a.moving && !b.moving) {
                    EXPECT_FALSE(StillsMeet(a, b)) << a.text << " @" << a.start << " / " << b.text << " @" << b.start;
                }
            }
        }
    }
}

// A still event covers its centre +- half its text's width; a moving one crosses it when the two rows meet and, at
// some time of their common life, their spans do. The distance is linear in time, as for two moving ones.
bool StillMeetsMover(const Shown& still, double stillWidth, const Shown& mover) {
    const double from = std::max(still.start, mover.start);
    const double to = std::min(still.end, mover.end);
    if (!(from < to) || !RowsMeet(still, mover)) {
        return false;
    }
    const double left = still.x1 - stillWidth / 2, right = still.x1 + stillWidth / 2;
    const auto apart = [&](double t) {
        const double ml = LeftAt(mover, t), mr = ml - mover.x2;
        return mr <= left ? -1 : right <= ml ? 1 : 0;
    };
    const int first = apart(from);
    const int last = apart(to);
    return first == 0 || first != last;
}

TEST(ReadableLayout, NoMovingEventCrossesAStillOne) {
    // Plain texts, so that a still event's width can be measured from its text as written.
    const std::u16string texts[] = {u"哈哈哈哈", u"前方高能预警前方高能", u"ok", u"233333333333", u"这是什么"};
    struct Mix {
        const char* name;
        WhenFull whenFull;
        double scrollTime;
    };
    for (const Mix& mix : {Mix{"waiting", WhenFull::kWait, 0}, Mix{"dropping, fast", WhenFull::kDrop, 3},
                           Mix{"waiting, slow", WhenFull::kWait, 12}}) {
        SCOPED_TRACE(mix.name);
        CommentList list;
        for (int i = 0; i < 600; ++i) {
            // Mostly scrolling, every fourth standing at the top or the bottom, over 20 s.
            const int mode = i % 4 != 0 ? 1 : i % 8 == 0 ? 5 : 4;
            list.push_back(Comment(i / 30.0, texts[i % std::size(texts)], mode, i % 9 == 0 ? 36 : 25));
        }
        ConversionOptions options;
        options.layout = Readable(mix.whenFull);
        options.layout.scrollTime = mix.scrollTime;
        const testing::Conversion conversion = testing::Convert(list, options);
        ASSERT_EQ(conversion.result, 0);
        const ReadableGeometry g = ReadableGeometryFor(options.layout);
        const std::vector<Shown> shown = ReadEvents(conversion.events, 25 * g.pixelsPerSize);
        TextMetrics metrics(options.fontName, options.layout.bold,
                            ResolveDrawnFace(options.fontName, options.layout.bold));
        size_t stills = 0;
        for (const Shown& still : shown) {
            if (still.moving) {
                continue;
            }
            ++stills;
            const double width = std::ceil(metrics.Width(Utf8ToUtf16(still.text), still.size));
            for (const Shown& mover : shown) {
                if (mover.moving) {
                    EXPECT_FALSE(StillMeetsMover(still, width, mover))
                        << still.text << " @" << still.start << " / " << mover.text << " @" << mover.start;
                }
            }
        }
        EXPECT_GT(stills, 5u);
        EXPECT_GT(shown.size() - stills, 100u);
    }
}

TEST(ReadableLayout, WhenFullDecidesBetweenWaitingDroppingAndOverlapping) {
    const CommentList burst = Burst(300, 10, 1);
    const auto run = [&](WhenFull whenFull, double maxDelay) {
        CommentList list = burst;
        ConversionOptions options;
        options.layout = Readable(whenFull, maxDelay);
        const testing::Conversion conversion = testing::Convert(list, options);
        return ReadEvents(conversion.events, 25 * ReadableGeometryFor(options.layout).pixelsPerSize);
    };
    const std::vector<Shown> dropped = run(WhenFull::kDrop, 0);
    const std::vector<Shown> waited = run(WhenFull::kWait, 3);
    const std::vector<Shown> overlapped = run(WhenFull::kOverlap, 0);
    EXPECT_LT(dropped.size(), waited.size());
    EXPECT_LT(waited.size(), burst.size());
    EXPECT_EQ(overlapped.size(), burst.size());
    // Nobody waits longer than allowed, and only a waiting layout shows anything after the burst's own times.
    for (const Shown& s : waited) {
        EXPECT_LE(s.start, 11 + 3 + 0.01);
    }
    for (const Shown& s : dropped) {
        EXPECT_LE(s.start, 11.0);
    }
}

TEST(ReadableLayout, ScrollingCommentsCrossTheStageAtOneSpeedFromTheScrollTime) {
    struct Case {
        const char* name;
        double scrollTime;   // the option; 0: from the display time
        double displayTime;  // the settings' display time
        int stageWidth;
        double crossing;  // seconds a point takes to cross the stage
    };
    const Case cases[] = {
        {"at least five seconds by default", 0, 3, 1920, 5},
        {"a longer display time is kept", 0, 8, 1920, 8},
        {"the option wins", 12, 3, 1920, 12},
        {"the same time on a narrow stage", 0, 3, 640, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionOptions options;
        options.layout = Readable();
        options.layout.scrollTime = c.scrollTime;
        options.layout.stageWidth = c.stageWidth;
        options.layout.stageHeight = c.stageWidth * 9 / 16;
        options.displayTime = c.displayTime;
        CommentList list = Burst(60, 0, 30);
        for (CommentRecord& record : list) {
            record.duration = c.displayTime;
        }
        const testing::Conversion conversion = testing::Convert(list, options);
        const std::vector<Shown> shown =
            ReadEvents(conversion.events, 25 * ReadableGeometryFor(options.layout).pixelsPerSize);
        size_t moving = 0;
        for (const Shown& s : shown) {
            if (s.moving) {
                ++moving;
                const double pixels = s.x1 - s.x2;  // the stage's width and the comment's
                EXPECT_NEAR((s.end - s.start) * c.stageWidth / pixels, c.crossing, 0.01 * c.stageWidth / pixels)
                    << s.text;
            }
        }
        EXPECT_GT(moving, 30u);
    }
}

TEST(ReadableLayout, MaxOnScreenCapsTheCommentsShownAtOnce) {
    for (const WhenFull whenFull : {WhenFull::kWait, WhenFull::kDrop, WhenFull::kOverlap}) {
        SCOPED_TRACE(WhenFullName(whenFull));
        ConversionOptions options;
        options.layout = Readable(whenFull, 2);
        options.layout.maxOnScreen = 7;
        CommentList list = Burst(200, 0, 4);
        const CommentList top = Burst(40, 0, 4, 5);
        list.insert(list.end(), top.begin(), top.end());
        std::stable_sort(list.begin(), list.end(),
                         [](const CommentRecord& a, const CommentRecord& b) { return a.playTime < b.playTime; });
        const testing::Conversion conversion = testing::Convert(list, options);
        const std::vector<Shown> shown =
            ReadEvents(conversion.events, 25 * ReadableGeometryFor(options.layout).pixelsPerSize);
        EXPECT_GE(shown.size(), 7u);
        for (const Shown& s : shown) {
            // On screen at its start: those that began before it and have not ended, and itself.
            const size_t together = std::count_if(
                shown.begin(), shown.end(), [&](const Shown& o) { return o.start <= s.start && s.start < o.end; });
            EXPECT_LE(together, 7u) << s.text << " @" << s.start;
        }
    }
}

TEST(ReadableLanes, FasterCommentEntersOnlyWhenItCannotCatchUp) {
    // Stage 1000 px, no gap. The comment ahead: width 0, 10 s, so 100 px/s, gone at 10 s. The one behind: width
    // 1000, 10 s, so 200 px/s: its left edge reaches 0 after 5 s, so it may start at 5 s at the earliest.
    const auto make = [] {
        ReadableLanes lanes(1, 1, 1000, 0);
        EXPECT_TRUE(lanes.Scroll(0, 10, 0, 1, WhenFull::kDrop, 0));
        return lanes;
    };
    ReadableLanes waiting = make();
    const std::optional<LaneSlot> slot = waiting.Scroll(1, 10, 1000, 1, WhenFull::kWait, 10);
    ASSERT_TRUE(slot);
    EXPECT_DOUBLE_EQ(slot->start, 5.0);
    ReadableLanes impatient = make();
    EXPECT_FALSE(impatient.Scroll(1, 10, 1000, 1, WhenFull::kWait, 3.9));
    ReadableLanes dropping = make();
    EXPECT_FALSE(dropping.Scroll(4.99, 10, 1000, 1, WhenFull::kDrop, 0));
    EXPECT_TRUE(dropping.Scroll(5, 10, 1000, 1, WhenFull::kDrop, 0));
    ReadableLanes overlapping = make();
    EXPECT_DOUBLE_EQ(overlapping.Scroll(1, 10, 1000, 1, WhenFull::kOverlap, 0)->start, 1.0);
    // A slower one behind needs only the entry gap: the one ahead (100 px/s, width 0) is clear at once.
    ReadableLanes slower = make();
    EXPECT_DOUBLE_EQ(slower.Scroll(0.1, 20, 0, 1, WhenFull::kDrop, 0)->start, 0.1);
}

TEST(ReadableLanes, MultiLaneBlocksAndFixedLanesFromBothEnds) {
    ReadableLanes lanes(4, 4, 1000, 0);
    EXPECT_EQ(lanes.Fixed(0, 5, 100, 2, true, WhenFull::kDrop, 0)->lane, 0);
    EXPECT_EQ(lanes.Fixed(0, 5, 100, 1, false, WhenFull::kDrop, 0)->lane, 3);
    EXPECT_EQ(lanes.Fixed(0, 5, 100, 1, true, WhenFull::kDrop, 0)->lane, 2);
    EXPECT_FALSE(lanes.Fixed(1, 5, 100, 1, false, WhenFull::kDrop, 0));
    EXPECT_EQ(lanes.Fixed(5, 5, 100, 3, false, WhenFull::kDrop, 0)->lane, 1);
    // Scrolling comments take only a lane whose standing comment is gone before they reach it.
    EXPECT_EQ(lanes.Scroll(6, 5, 10, 1, WhenFull::kDrop, 0)->lane, 0);
    EXPECT_FALSE(lanes.Scroll(6, 5, 10, 2, WhenFull::kDrop, 0));
}

TEST(ReadableLanes, StandingAndScrollingCommentsKeepClearOfEachOther) {
    // Stage 1000 px, no gap, 100 px/s for a comment of width 0 over 10 s. A standing comment 200 px wide covers
    // 400..600 px.
    struct Case {
        const char* name;
        double standAt;   // the standing comment, 5 s long
        double scrollAt;  // the scrolling one, width 0, 10 s
        bool scrollFirst;
        bool secondKept;  // with kDrop
    };
    const Case cases[] = {
        // Its left edge reaches 600 px 4 s after it enters: entering at 1 s it finds the place empty.
        {"scrolling behind a standing one, in time", 0, 1, false, true},
        {"scrolling behind a standing one, too early", 0, 0.9, false, false},
        // The standing one may show once the scrolling one's right edge has passed 400 px, 6 s after it entered.
        {"standing after a scrolling one has passed", 6, 0, true, true},
        {"standing before a scrolling one has passed", 5.9, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadableLanes lanes(1, 1, 1000, 0);
        if (c.scrollFirst) {
            ASSERT_TRUE(lanes.Scroll(c.scrollAt, 10, 0, 1, WhenFull::kDrop, 0));
            EXPECT_EQ(lanes.Fixed(c.standAt, 5, 200, 1, true, WhenFull::kDrop, 0).has_value(), c.secondKept);
        } else {
            ASSERT_TRUE(lanes.Fixed(c.standAt, 5, 200, 1, true, WhenFull::kDrop, 0));
            EXPECT_EQ(lanes.Scroll(c.scrollAt, 10, 0, 1, WhenFull::kDrop, 0).has_value(), c.secondKept);
        }
    }
}

TEST(ReadableLanes, AForcedCommentAddsToTheLaneInsteadOfReplacingIt) {
    // Stage 1000 px, no gap. A slow long comment (width 1000, 20 s: 100 px/s, gone at 20 s), then a short one forced
    // over it at 1 s (width 0, 2 s: 500 px/s, gone at 3 s). A third like the first must still wait for the first.
    ReadableLanes lanes(1, 1, 1000, 0);
    ASSERT_TRUE(lanes.Scroll(0, 20, 1000, 1, WhenFull::kDrop, 0));
    ASSERT_DOUBLE_EQ(lanes.Scroll(1, 2, 0, 1, WhenFull::kOverlap, 0)->start, 1.0);
    EXPECT_FALSE(lanes.Scroll(4, 20, 1000, 1, WhenFull::kDrop, 0));
    const std::optional<LaneSlot> waited = lanes.Scroll(4, 20, 1000, 1, WhenFull::kWait, 60);
    ASSERT_TRUE(waited);
    EXPECT_DOUBLE_EQ(waited->start, 10.0);
    // Likewise a standing comment forced over another keeps its lane blocked until the later one goes.
    ReadableLanes fixed(1, 1, 1000, 0);
    ASSERT_TRUE(fixed.Fixed(0, 10, 100, 1, true, WhenFull::kDrop, 0));
    ASSERT_TRUE(fixed.Fixed(1, 2, 100, 1, true, WhenFull::kOverlap, 0));
    EXPECT_FALSE(fixed.Fixed(5, 2, 100, 1, true, WhenFull::kDrop, 0));
    EXPECT_FALSE(fixed.Scroll(5, 10, 0, 1, WhenFull::kDrop, 0));
}

TEST(AssText, CommentTextsAreShownAsTyped) {
    struct Case {
        std::u16string text;
        std::u16string written;
    } const cases[] = {
        {u"plain 文字", u"plain 文字"},
        {u"{\\b1}bold?", u"\\{\\\u2060b1\\}bold?"},
        {u"a\\Nb \\n \\h", u"a\\\u2060Nb \\\u2060n \\\u2060h"},
        {u"line one\r\nline two", u"line one\\Nline two"},
        {u"\n\nafter blank lines\n\n", u"after blank lines"},
        {u"}{", u"\\}\\{"},
        {u"ends in \\", u"ends in \\\u2060"},
    };
    for (const Case& c : cases) {
        std::vector<std::u16string_view> lines;
        VisibleLines(c.text, lines);
        std::u16string out;
        AppendEscapedLines(lines, out);
        EXPECT_EQ(out, c.written);
    }
}

TEST(TextMetrics, WidthsFollowTheFontAndAreCached) {
    TextMetrics metrics("sans-serif", true);
    EXPECT_GT(metrics.Width(u"WWWW", 40), metrics.Width(u"iiii", 40));
    EXPECT_DOUBLE_EQ(metrics.Width(u"ab", 40), metrics.Width(u"a", 40) + metrics.Width(u"b", 40));
    EXPECT_DOUBLE_EQ(metrics.Width(u"abc", 80), 2 * metrics.Width(u"abc", 40));
    EXPECT_GT(metrics.Width(u"前", 40), 0);
    EXPECT_GT(metrics.Width(u"\U0001F600", 40), 0);  // outside the basic plane, from a surrogate pair
    EXPECT_EQ(metrics.Width(u"", 40), 0);
}

}  // namespace
}  // namespace quorbel
