// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/comment_run.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace quorbel {
namespace {

constexpr uintptr_t kHugePage = uintptr_t{2} << 20;

LoadedComment* MapComments(size_t count) {
    const size_t bytes = count * sizeof(LoadedComment);
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        throw std::bad_alloc();
    }
    madvise(memory, bytes, MADV_HUGEPAGE);
    return static_cast<LoadedComment*>(memory);
}

void UnmapComments(LoadedComment* comments, size_t count) {
    if (comments != nullptr) {
        munmap(comments, count * sizeof(LoadedComment));
    }
}

}  // namespace

CommentRun::~CommentRun() {
    std::destroy(comments_ + taken_, comments_ + size_);
    UnmapComments(comments_, capacity_);
}

void CommentRun::Reserve(size_t count) {
    if (count <= capacity_) {
        return;
    }
    LoadedComment* const comments = MapComments(count);
    // Moving a comment cannot throw.
    std::uninitialized_move(comments_ + taken_, comments_ + size_, comments + taken_);
    std::destroy(comments_ + taken_, comments_ + size_);
    UnmapComments(comments_, capacity_);
    comments_ = comments;
    capacity_ = count;
}

void CommentRun::Add(LoadedComment&& comment) {
    if (size_ == capacity_) {
        Reserve(capacity_ < 4096 ? 4096 : capacity_ * 2);
    }
    new (comments_ + size_) LoadedComment(std::move(comment));
    ++size_;
}

void CommentRun::Release(size_t end) {
    const auto address = [this](size_t index) { return reinterpret_cast<uintptr_t>(comments_ + index); };
    // Whole huge pages of the mapping that lie before `end` and were not released yet: releasing part of one would
    // split it.
    const uintptr_t firstWhole = (address(0) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t from = std::max(firstWhole, address(taken_) & ~(kHugePage - 1));
    const uintptr_t to = address(end) & ~(kHugePage - 1);
    std::destroy(comments_ + taken_, comments_ + end);
    taken_ = end;
    if (to > from) {
        madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    }
}

CommentRecord RecordOf(LoadedComment&& comment, double displayTime) {
    CommentRecord record;
    record.playTime = comment.playTime;
    record.text = std::move(comment.text);
    record.colour = comment.colour;
    record.fontSize = comment.fontSize;
    record.mode = comment.mode;
    record.duration = record.mode != 0 ? displayTime : 86400000.0;
    return record;
}

void AppendRuns(CommentList& list, CommentRun& front, CommentRun& back, bool byTime, double displayTime) {
    // Comments moved between two releases: about a huge page of each run.
    constexpr size_t kReleaseEvery = kHugePage / sizeof(LoadedComment);
    size_t a = front.taken_;
    size_t b = back.taken_;
    const auto release = [](CommentRun& run, size_t next) {
        if (next - run.taken_ >= kReleaseEvery) {
            run.Release(next);
        }
    };
    while (a < front.size_ && b < back.size_) {
        if (byTime && back.comments_[b].playTime < front.comments_[a].playTime) {
            list.push_back(RecordOf(std::move(back.comments_[b++]), displayTime));
            release(back, b);
        } else {
            list.push_back(RecordOf(std::move(front.comments_[a++]), displayTime));
            release(front, a);
        }
    }
    for (; a < front.size_; ++a) {
        list.push_back(RecordOf(std::move(front.comments_[a]), displayTime));
        release(front, a + 1);
    }
    for (; b < back.size_; ++b) {
        list.push_back(RecordOf(std::move(back.comments_[b]), displayTime));
        release(back, b + 1);
    }
    front.Release(front.size_);
    back.Release(back.size_);
}

}  // namespace quorbel
