// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The comments of one part of a comment file, read on a thread of their own, until they join the list.
#include <cstddef>
#include <cstdint>
#include <span>

#include "convert/comment_record.h"
#include "convert/comment_text.h"

namespace quorbel {

// What the file says of one comment: the part of its record that reading, sorting and merging a part move, at about
// half the record's size.
struct LoadedComment {
    double playTime = 0.0;
    CommentText text;
    int32_t fontSize = 0;
    uint32_t colour = 0;
    int32_t mode = 0;
};

// The record of a loaded comment: shown for the display time, or for good when static.
CommentRecord RecordOf(LoadedComment&& comment, double displayTime);

// Comments in memory mapped for the run on huge pages: filled as a part is read, a run on small pages would cost a
// page fault every few comments. Making them records releases their pages as it goes, so that no comment is held
// twice for long.
class CommentRun {
  public:
    CommentRun() = default;
    CommentRun(const CommentRun&) = delete;
    CommentRun& operator=(const CommentRun&) = delete;
    ~CommentRun();

    // Makes room for `count` comments in one mapping; throws std::bad_alloc.
    void Reserve(size_t count);
    // Throws std::bad_alloc, leaving the run as it was.
    void Add(LoadedComment&& comment);
    std::span<LoadedComment> Comments() { return {comments_ + taken_, size_ - taken_}; }

  private:
    friend void AppendRuns(CommentList& list, CommentRun& front, CommentRun& back, bool byTime, double displayTime);
    // Destroys the comments before `end`, which were moved from, and gives their whole pages back.
    void Release(size_t end);

    LoadedComment* comments_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    size_t taken_ = 0;  // comments before this one were moved out and destroyed
};

// Appends the records of both runs' comments to the list, front's first, or with `byTime` merged by play time from
// two runs sorted by it (those of equal time from the front run first). Leaves both runs empty. The list should have
// room for them all (reserve it first), so that no record moves twice.
void AppendRuns(CommentList& list, CommentRun& front, CommentRun& back, bool byTime, double displayTime);

}  // namespace quorbel
