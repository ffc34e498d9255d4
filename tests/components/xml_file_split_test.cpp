// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "components/xml_combine_io.h"
#include "tests/support/temp_folder.h"

namespace quorbel::xml_combine {
namespace {

// Times cycle from 0.5 to 96.5 and ids count up: i = 100 gives p="3.5,1,25,1,0,0,x,100".
std::string Comments(int count, const char* text) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += "<d p=\"" + std::to_string(i % 97) + ".5,1,25,1,0,0,x," + std::to_string(i) + "\">" + text + "</d>\n";
    }
    return out;
}

// A file is split where a guess from its bytes says it may be; the parts then read as the whole file does, one
// after the other, or one of them refuses, so that the caller reads the file whole.
TEST(FileSplit, PartsReadAsTheWholeOrRefuse) {
    // 4000 comments per half make files large enough to split; the 100 comments of the small file
    // are too few.
    const std::string half = Comments(4000, "弹幕 text");
    // The CDATA text holds whole comment elements. A split found inside it lands on a "<d" that is
    // text rather than an element, so a part must refuse.
    const std::string cdata = "<d p=\"1,1,25,1,0,0,x,1\"><![CDATA[" + Comments(40, "in") + "]]></d>";
    const struct {
        const char* name;
        std::string bytes;
        bool split;
        bool partsRead;
    } cases[] = {
        {"plain", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<i>\n" + half + half + "</i>\n", true, true},
        {"a start before the root",
         "<?xml version='1.0'?><!-- <x> --><?pi <x>?><!DOCTYPE i SYSTEM \"i.dtd\"><i a=\"&lt;d >\" b='>'>" + half +
             half + "</i>",
         true, true},
        {"a small file", "<i>" + Comments(100, "x") + "</i>", false, false},
        {"another encoding", "<?xml version=\"1.0\" encoding=\"GBK\"?><i>" + half + half + "</i>", false, false},
        {"declarations", "<!DOCTYPE i [<!ENTITY e \"x\">]><i>" + half + half + "</i>", false, false},
        {"an empty root", "<i/>" + half + half, false, false},
        {"no comment element", "<i>" + std::string(600 << 10, ' ') + "</i>", false, false},
        {"a CDATA section at the split", "<i>" + half + cdata + half + "</i>", true, false},
        {"loose text at the split", "<i>" + half + "loose" + half + "</i>", true, false},
        {"cut in the back half", "<i>" + half + half.substr(0, half.size() / 2), true, false},
        {"a comment for a root", "<d p=\"1,1,25,1,0,0,x,1\">" + half + half + "</d>", true, false},
    };
    testing::TempFolder folder;
    // The flag is never set, so each part reads to its end.
    const std::atomic<bool> stop{false};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Write("c.xml", c.bytes);
        const std::optional<FileSplit> split = FindFileSplit(path);
        ASSERT_EQ(split.has_value(), c.split);
        if (!split) {
            continue;
        }
        // head must be a prefix of the file, and the split point must open a comment element.
        EXPECT_EQ(c.bytes.compare(0, split->head.size(), split->head), 0);
        EXPECT_EQ(c.bytes.compare(split->at, 2, "<d"), 0);
        std::vector<CommentEntry> parts;
        const auto keep = [&parts](CommentEntry& entry) { parts.push_back(entry); };
        // false reads the part before the split and true the part after. keep appends in call
        // order, so parts can be compared with the whole read.
        const std::optional<ReadOutcome> first = ReadCommentFilePart(path, *split, false, keep, stop);
        const std::optional<ReadOutcome> second = ReadCommentFilePart(path, *split, true, keep, stop);
        // The cases with split true and partsRead false are guesses that the parts themselves find
        // wrong.
        EXPECT_EQ(first && second, c.partsRead);
        if (!first || !second) {
            continue;
        }
        std::vector<CommentEntry> whole;
        const ReadOutcome expected = ReadCommentFile(path, whole);
        // The joined outcome must match the whole read in its first field and in each status field
        // compared below.
        const ReadOutcome joined = JoinParts(*first, *second);
        EXPECT_EQ(parts, whole);
        EXPECT_EQ(joined.first, expected.first);
        EXPECT_EQ(joined.status.opened, expected.status.opened);
        EXPECT_EQ(joined.status.wellFormed, expected.status.wellFormed);
        EXPECT_EQ(joined.status.root, expected.status.root);
        EXPECT_EQ(joined.status.comments, expected.status.comments);
    }
}

// A part stops between two blocks once the other part asks it to.
TEST(FileSplit, APartStopsWhenAsked) {
    testing::TempFolder folder;
    // 20000 comments, so the file splits.
    const std::string path = folder.Write("c.xml", "<i>" + Comments(20000, "x") + "</i>");
    const std::optional<FileSplit> split = FindFileSplit(path);
    ASSERT_TRUE(split);
    // The flag is set before either part starts, so both give no outcome and count is never
    // called.
    const std::atomic<bool> stop{true};
    size_t seen = 0;
    const auto count = [&seen](CommentEntry&) { ++seen; };
    EXPECT_FALSE(ReadCommentFilePart(path, *split, false, count, stop));
    EXPECT_FALSE(ReadCommentFilePart(path, *split, true, count, stop));
    EXPECT_EQ(seen, 0u);
}

}  // namespace
}  // namespace quorbel::xml_combine
