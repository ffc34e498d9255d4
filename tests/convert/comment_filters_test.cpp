// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/comment_filters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/convert_fixture.h"
#include "tests/support/temp_folder.h"

namespace quorbel {
namespace {

using testing::Comment;

std::vector<std::u16string> Texts(const CommentList& list) {
    std::vector<std::u16string> texts;
    for (const CommentRecord& record : list) {
        texts.emplace_back(record.text.view());
    }
    return texts;
}

TEST(CommentFilters, BlockWordsAndPatternsLeaveCommentsOut) {
    testing::TempFolder folder;
    // A byte-order mark, a CRLF ending and a blank line: the words read must be spoiler and 剧透
    // alone, with no \r kept, and the blank line must block nothing.
    const std::string words = folder.Write("words.txt", "\xEF\xBB\xBFspoiler\r\n\n剧透\n");
    // ^ and $ anchor the first pattern to the whole text, so 23333 is blocked and ok 2333 is not.
    const std::string patterns = folder.Write("patterns.txt", "^2333+$\n(a+)+b\n");
    // Traced: spoiler blocks SPOILER ahead despite the case, and 剧透 blocks the text that holds it.
    // The patterns block 23333 and nothing else.
    const struct {
        const char* name;
        std::string wordsFile, regexFile;
        std::vector<std::u16string> kept;
    } cases[] = {
        {"words, any case of ASCII", words, "", {u"23333", u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaac", u"ok 2333"}},
        // (a+)+b over many a's without a b takes a backtracking engine longer than the universe's age.
        {"patterns, a catastrophic one included",
         "",
         patterns,
         {u"SPOILER ahead", u"这是剧透吗", u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaac", u"ok 2333"}},
        {"both", words, patterns, {u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaac", u"ok 2333"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommentList list = {Comment(1, u"SPOILER ahead"), Comment(2, u"这是剧透吗"), Comment(3, u"23333"),
                            Comment(4, u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaac"), Comment(5, u"ok 2333")};
        LayoutOptions options;
        options.blockWordsFile = c.wordsFile;
        options.blockRegexFile = c.regexFile;
        FilterCounts counts;
        // A null failure pointer is allowed when no message is wanted.
        ASSERT_TRUE(FilterComments(list, options, nullptr, &counts));
        EXPECT_EQ(Texts(list), c.kept);
        EXPECT_EQ(counts.blocked, 5 - c.kept.size());
    }
}

TEST(CommentFilters, UnusableFilesFailAndLeaveTheListAlone) {
    testing::TempFolder folder;
    // The second pattern does not compile, so the whole file fails even though the first is fine.
    // The message names the file and the line, and the list stays as it was.
    const std::string bad = folder.Write("bad.txt", "fine\n(unclosed\n");
    const struct {
        std::string wordsFile, regexFile, failure;
    } cases[] = {
        {folder.File("missing.txt"), "", "cannot read " + folder.File("missing.txt") + ": No such file or directory"},
        {"", bad, bad + " line 2: missing ): (unclosed"},
    };
    for (const auto& c : cases) {
        CommentList list = {Comment(1, u"fine")};
        LayoutOptions options;
        options.blockWordsFile = c.wordsFile;
        options.blockRegexFile = c.regexFile;
        std::string failure;
        EXPECT_FALSE(FilterComments(list, options, &failure));
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(list.size(), 1u);
    }
}

TEST(CommentFilters, RepeatsWithinTheWindowAreShownOnceWithTheirCount) {
    // With a window of 5 s, the awsl at 2 and 4.9 fall within 5 s of the run begun at 0 and fold
    // into it, giving ×3. AWSL at 5.2 differs in case and stays apart. The two hi, 8 s apart, both
    // stay.
    CommentList list = {Comment(0, u"awsl"),   Comment(1, u"hi"),     Comment(2, u"awsl"), Comment(4.9, u"awsl"),
                        Comment(5.1, u"awsl"), Comment(5.2, u"AWSL"), Comment(9, u"hi")};
    LayoutOptions options;
    options.mergeRepeats = 5;
    FilterCounts counts;
    ASSERT_TRUE(FilterComments(list, options, nullptr, &counts));
    // The window runs from the first of a run: 5.1 s starts a new run of its own.
    EXPECT_EQ(Texts(list), (std::vector<std::u16string>{u"awsl \u00D73", u"hi", u"awsl", u"AWSL", u"hi"}));
    // The folded comment keeps the play time of the first comment of its run.
    EXPECT_EQ(list[0].playTime, 0);
    // merged counts the comments folded away: 2, for the two later awsl.
    EXPECT_EQ(counts.merged, 2u);
}

TEST(CommentFilters, BothLayoutsUseThemAndNothingChangesWhileTheyAreOff) {
    testing::TempFolder folder;
    const std::string words = folder.Write("words.txt", "blocked\n");
    for (const bool readable : {false, true}) {
        SCOPED_TRACE(readable ? "readable" : "classic");
        CommentList list = {Comment(1, u"blocked comment"), Comment(2, u"kept comment")};
        CommentList same = list;
        ConversionOptions options;
        options.layout.readable = readable;
        // same is converted with no filter set, so plain shows that the layout gives one event per
        // comment.
        const testing::Conversion plain = testing::Convert(same, options);
        options.layout.blockWordsFile = words;
        const testing::Conversion filtered = testing::Convert(list, options);
        ASSERT_EQ(filtered.result, 0);
        EXPECT_EQ(plain.events.size(), 2u);
        ASSERT_EQ(filtered.events.size(), 1u);
        // The kept text follows the closing brace of an override block in its event.
        EXPECT_NE(filtered.events[0].find("}kept comment"), std::string::npos);
    }
}

}  // namespace
}  // namespace quorbel
