// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The records of one part of a comment file, read on a thread of their own, until they join the list.
#include <cstddef>
#include <span>

#include "convert/comment_record.h"

namespace quorbel {

// Records in memory mapped for the run on huge pages: filled as a part is read, a run on small pages would cost a
// page fault every few records. Handing the records on releases their pages as it goes, so that no record is held
// twice for long.
class RecordRun {
  public:
    RecordRun() = default;
    RecordRun(const RecordRun&) = delete;
    RecordRun& operator=(const RecordRun&) = delete;
    ~RecordRun();

    // Makes room for `count` records in one mapping; throws std::bad_alloc.
    void Reserve(size_t count);
    // Throws std::bad_alloc, leaving the run as it was.
    void Add(CommentRecord&& record);
    std::span<CommentRecord> Records() { return {records_ + taken_, size_ - taken_}; }

  private:
    friend void AppendRuns(CommentList& list, RecordRun& front, RecordRun& back, bool byTime);
    // Destroys the records before `end`, which were moved from, and gives their whole pages back.
    void Release(size_t end);

    CommentRecord* records_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    size_t taken_ = 0;  // records before this one were moved out and destroyed
};

// Appends the records of both runs to the list, front's first, or with `byTime` merged by play time from two runs
// sorted by it (those of equal time from the front run first). Leaves both runs empty. The list must have room for
// them all (reserve it first), so that no record moves twice.
void AppendRuns(CommentList& list, RecordRun& front, RecordRun& back, bool byTime);

}  // namespace quorbel
