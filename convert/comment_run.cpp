// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/comment_run.h"

#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "convert/conversion_threads.h"
#include "platform/huge_pages.h"

namespace quorbel {

// Only the comments from taken_ to size_ are still alive, because Release already destroyed those
// before taken_; destroying that range again would run destructors twice.
CommentRun::~CommentRun() {
    std::destroy(comments_ + taken_, comments_ + size_);
    UnmapHugePages(comments_, capacity_ * sizeof(LoadedComment));
}

void CommentRun::Reserve(size_t count) {
    if (count <= capacity_) {
        return;
    }
    auto* const comments = static_cast<LoadedComment*>(MapHugePages(count * sizeof(LoadedComment)));
    // Moving a comment cannot throw.
    std::uninitialized_move(comments_ + taken_, comments_ + size_, comments + taken_);
    std::destroy(comments_ + taken_, comments_ + size_);
    UnmapHugePages(comments_, capacity_ * sizeof(LoadedComment));
    comments_ = comments;
    capacity_ = count;
}

void CommentRun::Add(LoadedComment&& comment) {
    if (size_ == capacity_) {
        // Growth starts at 4096 comments and then doubles, so the 4097th Add reserves room for
        // 8192.
        Reserve(capacity_ < 4096 ? 4096 : capacity_ * 2);
    }
    // The mapping holds raw memory, so each comment is built in place, and size_ grows only after
    // it is built.
    new (comments_ + size_) LoadedComment(std::move(comment));
    ++size_;
}

void CommentRun::Release(size_t end) {
    std::destroy(comments_ + taken_, comments_ + end);
    ReleaseHugePages(comments_, comments_ + taken_, comments_ + end);
    // Raising taken_ makes the destructor, Reserve and later Releases skip the destroyed slots.
    taken_ = end;
}

CommentRecord RecordOf(LoadedComment&& comment, double displayTime) {
    CommentRecord record;
    record.playTime = comment.playTime;
    record.text = std::move(comment.text);
    record.colour = comment.colour;
    record.fontSize = comment.fontSize;
    record.mode = comment.mode;
    // Mode 0 stays on screen with the record's own 86400000-second default; every other mode lasts
    // the display time.
    record.duration = record.mode != 0 ? displayTime : 86400000.0;
    return record;
}

void AppendRuns(CommentList& list, CommentRun& front, CommentRun& back, bool byTime, double displayTime) {
    // Comments moved between two releases: about a huge page of each run.
    constexpr size_t kReleaseEvery = kHugePageBytes / sizeof(LoadedComment);
    size_t a = front.taken_;
    size_t b = back.taken_;
    std::optional<PagesAhead> pages;
    const size_t total = list.size() + (front.size_ - a) + (back.size_ - b);
    // The range given to PagesAhead is the list's unfilled capacity, which stays where it is only
    // if no push_back reallocates, hence the capacity check.
    if (ConversionThreadsOn() && list.capacity() >= total) {
        pages.emplace(list.data() + list.size(), list.data() + total);
    }
    const auto release = [&](CommentRun& run, size_t next) {
        // Releasing in batches of about a huge page of comments, not after every comment, keeps
        // page returns rare.
        if (next - run.taken_ >= kReleaseEvery) {
            run.Release(next);
            if (pages) {
                pages->WrittenTo(list.data() + list.size());
            }
        }
    };
    while (a < front.size_ || b < back.size_) {
        const bool fromBack =
            a == front.size_ || (byTime && b < back.size_ && back.comments_[b].playTime < front.comments_[a].playTime);
        CommentRun& run = fromBack ? back : front;
        size_t& next = fromBack ? b : a;
        list.push_back(RecordOf(std::move(run.comments_[next++]), displayTime));
        release(run, next);
    }
    // These calls free the last comments of each run, which fall short of a full batch.
    front.Release(front.size_);
    back.Release(back.size_);
}

}  // namespace quorbel
