// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "components/xml_combine.h"
#include "convert/comment_record.h"
#include "convert/comment_sources.h"
#include "convert/comment_stats.h"
#include "tests/support/temp_folder.h"
#include "text/encoding.h"

namespace quorbel {
namespace {

// Three sources of one video in three forms: the site's XML, count/comments JSON 5 s behind it and a script 2 s
// ahead. "hello" of the JSON lands 0.4 s after the site's: the same comment. The script's lands 1.5 s after it,
// and its first comment before the start.
const char kSite[] =
    "<i><d p=\"10,1,25,16777215,1600000000,0,a,11\">hello</d><d p=\"20,5,25,255,0,0,a,12\">site only</d>"
    "<d p=\"30,1,25,16777215,0,0,a,13\">twice</d><d p=\"30.5,1,25,16777215,0,0,a,14\">twice</d></i>";
// Each entry's cid is kept as the record's id (22 shows again in extras and in the rewritten XML),
// and p begins with the time, so "json only" at 1 s plus the 5 s shift sorts first at 6.
const char kCount[] =
    "{\"count\":2,\"comments\":[{\"cid\":21,\"p\":\"5.4,1,16777215,u\",\"m\":\"hello\"},"
    "{\"cid\":22,\"p\":\"1,4,65280,u\",\"m\":\"json only\"}]}";
// Shifted by -2, the first Dialogue at 1 s lands at -1 and is left out but still counted; the
// second, at 13.5 s, gives 11.5.
const char kScript[] =
    "[Script Info]\nPlayResX: 640\nPlayResY: 360\n\n[Events]\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
    "Dialogue: 0,0:00:01.00,0:00:05.00,Default,,0,0,0,,{\\move(640,20,-50,20)}too early\n"
    "Dialogue: 0,0:00:13.50,0:00:17.50,Default,,0,0,0,,{\\move(640,20,-50,20)}hello\n";

// Flattens a list to (time, text) pairs so whole lists compare in one EXPECT_EQ, with each text
// copied into an owned string.
std::vector<std::pair<double, std::u16string>> TimesAndTexts(const CommentList& list) {
    std::vector<std::pair<double, std::u16string>> out;
    for (const CommentRecord& record : list) {
        out.emplace_back(record.playTime, std::u16string(record.text.view()));
    }
    return out;
}

TEST(MergeSources, ThreeFormsWithShiftsShowEachCommentOnce) {
    testing::TempFolder folder;
    const std::vector<CommentSource> sources = {
        {folder.Write("a.xml", kSite), 0}, {folder.Write("b.json", kCount), 5}, {folder.Write("c.ass", kScript), -2}};
    MergedComments merged;
    // These two flags fold the JSON "hello" into the site's and keep per-record extras; the
    // opposite pair in the second call does neither.
    ASSERT_TRUE(MergeSources(sources, 3.0, false, true, merged));
    const std::vector<std::pair<double, std::u16string>> expected = {
        {6, u"json only"}, {10, u"hello"}, {11.5, u"hello"}, {20, u"site only"}, {30, u"twice"}, {30.5, u"twice"}};
    EXPECT_EQ(TimesAndTexts(merged.list), expected);
    // One source index per merged record, in list order: "json only" came from source 1, the
    // script's "hello" from source 2, the rest from the site.
    EXPECT_EQ(merged.input, (std::vector<uint32_t>{1, 0, 2, 0, 0, 0}));
    // Only the JSON "hello" goes; the site's two "twice" records, 0.5 s apart in the same source,
    // both stay.
    EXPECT_EQ(merged.duplicates, 1u);
    ASSERT_EQ(merged.sources.size(), 3u);
    EXPECT_EQ(merged.sources[0].comments, 4u);
    // Counts are of records read: the JSON counts its folded "hello" and the script its left-out
    // first line.
    EXPECT_EQ(merged.sources[1].comments, 2u);
    EXPECT_EQ(merged.sources[2].comments, 2u);
    EXPECT_EQ(merged.sources[2].beforeStart, 1u);
    EXPECT_EQ(merged.sources[1].status.form, CommentForm::kCountJson);
    // Modes come from each source's own record: 4 from the JSON's p, 5 from the site's "site
    // only".
    EXPECT_EQ(merged.list[0].mode, 4);
    EXPECT_EQ(merged.list[3].mode, 5);
    // extras is indexed like list: entry 1 is the site's "hello", entry 0 the JSON record.
    EXPECT_EQ(merged.extras[1][0], u"11");  // the site's id and send time stay beside the comment
    EXPECT_EQ(merged.extras[1][1], u"1600000000");
    EXPECT_EQ(merged.extras[0][0], u"22");

    // The same MergedComments is refilled, not appended to: 4 site records, 2 JSON and the
    // script's one record after the start make seven.
    ASSERT_TRUE(MergeSources(sources, 3.0, true, false, merged));
    EXPECT_EQ(merged.list.size(), 7u);
    EXPECT_EQ(merged.duplicates, 0u);
    EXPECT_TRUE(merged.extras.empty());
}

TEST(MergeSources, AnInputOfNoKnownFormFailsTheMerge) {
    testing::TempFolder folder;
    const std::vector<CommentSource> sources = {{folder.Write("a.xml", kSite), 0},
                                                {folder.Write("b.txt", "plain words"), 0},
                                                {folder.Write("c.ass", kScript), 0}};
    MergedComments merged;
    EXPECT_FALSE(MergeSources(sources, 3.0, false, false, merged));
    // Merging stops at the failing input, so the third source is never reported.
    ASSERT_EQ(merged.sources.size(), 2u);
    EXPECT_FALSE(SourceFailed(merged.sources[0]));
    EXPECT_TRUE(SourceFailed(merged.sources[1]));
}

TEST(MergeSources, TheMergedListWritesAsTheSitesXmlAndReadsBack) {
    testing::TempFolder folder;
    const std::vector<CommentSource> sources = {
        {folder.Write("a.xml", kSite), 0}, {folder.Write("b.json", kCount), 5}, {folder.Write("c.ass", kScript), -2}};
    MergedComments merged;
    ASSERT_TRUE(MergeSources(sources, 3.0, false, true, merged));
    // Every other comment, as a filter would leave them.
    CommentList kept;
    std::vector<size_t> from;
    // Keeps indices 0, 2 and 4 (times 6, 11.5 and 30) and records each original index so the
    // writer can reach that record's extras.
    for (size_t i = 0; i < merged.list.size(); i += 2) {
        kept.push_back(merged.list[i]);
        from.push_back(i);
    }
    const std::string xml = folder.File("merged.xml");
    ASSERT_TRUE(WriteCommentsAsSiteXml(xml, kept, from, merged.extras));
    CXmlCombine reread;
    ASSERT_EQ(reread.OpenSourceXml(Utf8ToUtf16(xml)), 3);
    // Fields run time, text, id, size, colour, mode, then 0; the JSON p had no size, yet 25 is
    // written, and the id 22 comes from extras.
    EXPECT_EQ(reread.entries[0].fields,
              (std::array<std::u16string, 7>{u"6", u"json only", u"22", u"25", u"65280", u"4", u"0"}));
    EXPECT_EQ(reread.entries[1].fields[1], u"hello");
    EXPECT_EQ(reread.entries[1].fields[0], u"11.5");
    // The site's "twice" gets its id 13 back from extras.
    EXPECT_EQ(reread.entries[2].fields,
              (std::array<std::u16string, 7>{u"30", u"twice", u"13", u"25", u"16777215", u"1", u"0"}));
    CommentList loaded;
    LoadComments(xml, loaded, 3.0);
    EXPECT_EQ(TimesAndTexts(loaded), TimesAndTexts(kept));
}

TEST(ShiftComments, MovesAndLeavesOutWhatFallsBeforeTheStart) {
    CommentList list(4);
    for (size_t i = 0; i < list.size(); ++i) {
        list[i].playTime = static_cast<double>(i);
        list[i].text = std::u16string(1, static_cast<char16_t>(u'a' + i));
    }
    EXPECT_EQ(ShiftComments(list, 0), 0u);
    // Times 0..3 become -1.5, -0.5, 0.5 and 1.5: the two negatives are removed and counted, and
    // "c" and "d" keep their order.
    EXPECT_EQ(ShiftComments(list, -1.5), 2u);
    EXPECT_EQ(TimesAndTexts(list), (std::vector<std::pair<double, std::u16string>>{{0.5, u"c"}, {1.5, u"d"}}));
    EXPECT_EQ(ShiftComments(list, 2), 0u);
    EXPECT_EQ(list[0].playTime, 2.5);
}

TEST(CommentStats, KindsSpansAndBusiestMinutes) {
    CommentList list;
    const std::pair<double, int> comments[] = {{5, 1}, {30, 5}, {61, 4}, {62, 1}, {65, 0}, {130, 7}, {3000, 1}};
    for (const auto& [time, mode] : comments) {
        CommentRecord record;
        record.playTime = time;
        record.mode = mode;
        list.push_back(record);
    }
    // In the new numbering the three 1s scroll, 5 is top, 4 bottom, 0 fixed and 7 other.
    const KindCounts kinds = CountKinds(list, true);
    EXPECT_EQ(kinds.scrolling, 3u);
    EXPECT_EQ(kinds.top, 1u);
    EXPECT_EQ(kinds.bottom, 1u);
    EXPECT_EQ(kinds.fixed, 1u);
    EXPECT_EQ(kinds.other, 1u);
    EXPECT_EQ(CountKinds(list, false).scrolling, 3u);  // the old numbering: 1 scrolls, 4 and 5 are no kinds
    EXPECT_EQ(CountKinds(list, false).other, 3u);

    // Spans of 120 / 4 = 30 s: 5 falls in the first, 30 in the second, 61, 62 and 65 in the third;
    // 130 and 3000 lie past 120 and join the otherwise empty fourth.
    EXPECT_EQ(CountPerSpan(list, 120, 4), (std::vector<uint32_t>{1, 1, 3, 2}));  // later times in the last span
    EXPECT_TRUE(CountPerSpan(list, 0, 4).empty());
    EXPECT_TRUE(CountPerSpan(list, 120, 0).empty());

    // Minute 0 holds 5 and 30, minute 1 holds 61, 62 and 65, minutes 2 and 50 one each; the two
    // fullest come first, largest count leading.
    const std::vector<BusyMinute> busiest = BusiestMinutes(list, 2);
    ASSERT_EQ(busiest.size(), 2u);
    EXPECT_EQ(busiest[0].minute, 1);
    EXPECT_EQ(busiest[0].comments, 3u);
    EXPECT_EQ(busiest[1].minute, 0);
    EXPECT_EQ(busiest[1].comments, 2u);
}

}  // namespace
}  // namespace quorbel
