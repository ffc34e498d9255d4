// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/comment_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "convert/ssa_writer.h"
#include "tests/support/convert_fixture.h"
#include "tests/support/temp_folder.h"

namespace quorbel {
namespace {

using testing::Comment;

// The order as written: continuations inserted into the list itself, before the first record whose play time is
// not smaller, while an index walks it.
class ListInsertQueue : public CommentQueue {
  public:
    // A plain reference queue: Next copies the record at an index and Insert searches the whole
    // list. The list is sorted and each continuation is later than the current record, so every
    // insertion lands at or after the index and is never skipped.
    explicit ListInsertQueue(CommentList& list) : list_(list) {}
    using CommentQueue::Next;
    // A copy: inserting into the list would move the record being placed.
    CommentRecord* Next() override {
        // Insertions grow the list, so this end test moves with them.
        if (next_ >= list_.size()) {
            return nullptr;
        }
        current_ = list_[next_++];
        return &current_;
    }
    void Insert(CommentRecord continuation) override {
        // `!(r.playTime < continuation.playTime)` picks the first record with an equal or greater
        // time, so a continuation goes ahead of records whose times it ties.
        const auto at = std::find_if(list_.begin(), list_.end(),
                                     [&](const CommentRecord& r) { return !(r.playTime < continuation.playTime); });
        list_.insert(at, std::move(continuation));
    }
    void Finish() override {}

  private:
    CommentList& list_;
    size_t next_ = 0;
    CommentRecord current_;
};

// Records carry their identity in `mode`. Times come from a few values so that ties are everywhere.
TEST(TimeOrderedQueue, GivesTheOrderOfInsertingIntoTheList) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        CommentList list;
        const int originals = std::uniform_int_distribution<int>(0, 30)(random);
        for (int i = 0; i < originals; ++i) {
            CommentRecord record;
            record.playTime = std::uniform_int_distribution<int>(0, 8)(random) * 0.5;
            record.mode = i;
            list.push_back(record);
        }
        SortCommentsByTime(list);
        CommentList reference = list;
        ListInsertQueue literal(reference);
        TimeOrderedQueue queue;
        // The queue is given the list itself, and after Finish the list must hold the same
        // sequence as the reference, compared by id.
        queue.Reset(&list);
        int nextId = originals;
        for (;;) {
            CommentRecord got;
            CommentRecord expected;
            const bool more = queue.Next(got);
            ASSERT_EQ(more, literal.Next(expected)) << round;
            if (!more) {
                break;
            }
            ASSERT_EQ(got.mode, expected.mode) << round;
            const int inserts = std::uniform_int_distribution<int>(0, 3)(random);
            // The cap of 400 ids bounds the growth, so each round ends.
            for (int k = 0; k < inserts && nextId < 400; ++k) {
                CommentRecord continuation = got;
                continuation.playTime = got.playTime + std::uniform_int_distribution<int>(1, 3)(random) * 0.5;
                continuation.mode = nextId++;
                queue.Insert(continuation);
                literal.Insert(continuation);
            }
        }
        queue.Finish();
        ASSERT_EQ(list.size(), reference.size());
        for (size_t i = 0; i < list.size(); ++i) {
            ASSERT_EQ(list[i].mode, reference[i].mode) << round << " at " << i;
        }
    }
}

std::u16string RandomText(std::mt19937& random) {
    static constexpr std::u16string_view kUnits = u"abcdefghij 0123456789中文字幕弹幕";
    const int length = std::uniform_int_distribution<int>(1, 40)(random);
    std::u16string text;
    for (int i = 0; i < length; ++i) {
        text.push_back(kUnits[std::uniform_int_distribution<size_t>(0, kUnits.size() - 1)(random)]);
    }
    return text;
}

// Writes the same 1500 comments once through the converter's own queue and once through
// ListInsertQueue on a copy. The SSA bytes and the records left in both lists must match. Odd
// rounds use a fixed 3.0 display time and even rounds 1.0 to 6.0, and about 1 comment in 21 gets
// mode 5.
TEST(TimeOrderedQueue, ConvertsLikeInsertingIntoTheList) {
    std::mt19937 random(11);
    size_t continuations = 0;
    for (int round = 0; round < 8; ++round) {
        CommentList list;
        const int sizes[] = {25, 25, 25, 37, 15, 20};
        for (int i = 0; i < 1500; ++i) {
            const double time = std::uniform_int_distribution<int>(0, 600)(random) * 0.1;
            const int mode = std::uniform_int_distribution<int>(0, 20)(random) == 0 ? 5 : 1;
            const double displayTime = round % 2 ? 3.0 : std::uniform_int_distribution<int>(10, 60)(random) * 0.1;
            list.push_back(Comment(time, RandomText(random), mode,
                                   sizes[std::uniform_int_distribution<int>(0, 5)(random)], 0xFFFFFF, displayTime));
        }
        SortCommentsByTime(list);
        CommentList reference = list;

        testing::TempFolder folder;
        auto convert = [&](CommentList& comments, CommentQueue* order, const std::string& name) {
            SubtitleConverter converter;
            SetUpConverter(converter, comments, folder.File(name), {});
            // A null order keeps the queue SetUpConverter chose, which is the queue under test.
            if (order) {
                converter.queue = order;
            }
            EXPECT_EQ(WriteSsaFile(converter), 0);
            TearDownConverter(converter);
            return testing::ReadFileBytes(folder.File(name) + ".ssa");
        };
        ListInsertQueue literal(reference);
        // The first output is read before the second conversion writes the same file again.
        const std::string fast = convert(list, nullptr, "a");
        const std::string slow = convert(reference, &literal, "a");  // same title
        ASSERT_EQ(fast, slow) << round;
        ASSERT_EQ(list.size(), reference.size());
        for (size_t i = 0; i < list.size(); ++i) {
            ASSERT_EQ(list[i].playTime, reference[i].playTime) << i;
            ASSERT_EQ(list[i].startX, reference[i].startX) << i;
            ASSERT_EQ(list[i].text, reference[i].text) << i;
        }
        // Growth beyond the 1500 originals counts the continuations the conversion inserted.
        continuations += list.size() - 1500;
    }
    EXPECT_GT(continuations, 100u);  // the runs did cut comments
}

}  // namespace
}  // namespace quorbel
