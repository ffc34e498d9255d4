// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The order in which the writer places comments: the comment list, into which continuations of cut comments are
// inserted while the list is being walked.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "convert/comment_record.h"

namespace quorbel {

class CommentQueue {
  public:
    virtual ~CommentQueue() = default;
    // The next record to place, or null when every record was handed out. It stays valid while it is placed,
    // continuations inserted meanwhile included; handing it out instead of a copy spares copying every text.
    virtual CommentRecord* Next() = 0;
    // Copies the next record into out; false when every record was handed out.
    bool Next(CommentRecord& out) {
        const CommentRecord* record = Next();
        if (record) {
            out = *record;
        }
        return record != nullptr;
    }
    // Inserts a continuation of the record last handed out, before the first record whose play time is not
    // smaller; the continuation must start strictly after that record.
    virtual void Insert(CommentRecord continuation) = 0;
    // Leaves the list holding every record, continuations included, in list order.
    virtual void Finish() = 0;
};

// Gives the order of inserting into the list itself, without shifting it: the records not yet handed out form a
// sorted run, so a continuation lands after every pending record of smaller time and before every other. Among
// equal times that puts the newest continuation first, then older continuations, then the file's records in
// their order; a heap keyed on (time, newest first) against a cursor over the list reproduces exactly that.
class TimeOrderedQueue : public CommentQueue {
  public:
    using CommentQueue::Next;
    void Reset(CommentList* list);
    CommentRecord* Next() override;
    void Insert(CommentRecord continuation) override;
    void Finish() override;

  private:
    struct Pending {
        double playTime;
        uint64_t sequence;  // insertion count; larger is newer
        size_t slot;        // index into continuations_
    };
    static bool Later(const Pending& a, const Pending& b);

    CommentList* list_ = nullptr;
    size_t nextRecord_ = 0;
    uint64_t inserted_ = 0;
    std::deque<CommentRecord> continuations_;  // a deque, so that inserting moves no record being placed
    std::vector<Pending> heap_;
    // For each continuation handed out, in the order handed out: how many of the list's records went before it.
    std::vector<std::pair<size_t, size_t>> placedContinuations_;
};

}  // namespace quorbel
