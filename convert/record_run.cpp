// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/record_run.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace quorbel {
namespace {

// 2 MiB. Releases happen only in whole blocks of this size, so as not to split a huge page.
constexpr uintptr_t kHugePage = uintptr_t{2} << 20;

// An anonymous private mapping sized for `count` records; a failed mmap throws bad_alloc. The
// huge-page advice is only a hint, and its result is ignored.
CommentRecord* MapRecords(size_t count) {
    const size_t bytes = count * sizeof(CommentRecord);
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        throw std::bad_alloc();
    }
    madvise(memory, bytes, MADV_HUGEPAGE);
    return static_cast<CommentRecord*>(memory);
}

void UnmapRecords(CommentRecord* records, size_t count) {
    if (records != nullptr) {
        munmap(records, count * sizeof(CommentRecord));
    }
}

}  // namespace

// Only records from taken_ up to size_ are still alive; Release has already destroyed those before
// taken_.
RecordRun::~RecordRun() {
    std::destroy(records_ + taken_, records_ + size_);
    UnmapRecords(records_, capacity_);
}

void RecordRun::Reserve(size_t count) {
    if (count <= capacity_) {
        return;
    }
    CommentRecord* const records = MapRecords(count);
    // Moving a record cannot throw.
    std::uninitialized_move(records_ + taken_, records_ + size_, records + taken_);
    std::destroy(records_ + taken_, records_ + size_);
    UnmapRecords(records_, capacity_);
    records_ = records;
    capacity_ = count;
}

void RecordRun::Add(CommentRecord&& record) {
    if (size_ == capacity_) {
        // Starts at 4096 records and then doubles.
        Reserve(capacity_ < 4096 ? 4096 : capacity_ * 2);
    }
    new (records_ + size_) CommentRecord(std::move(record));
    ++size_;
}

void RecordRun::Release(size_t end) {
    const auto address = [this](size_t index) { return reinterpret_cast<uintptr_t>(records_ + index); };
    // Whole huge pages of the mapping that lie before `end` and were not released yet: releasing part of one would
    // split it.
    const uintptr_t firstWhole = (address(0) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t from = std::max(firstWhole, address(taken_) & ~(kHugePage - 1));
    const uintptr_t to = address(end) & ~(kHugePage - 1);
    // Destroyed first, so that no live object sits in the pages dropped below; those pages read
    // back as zero afterwards.
    std::destroy(records_ + taken_, records_ + end);
    taken_ = end;
    if (to > from) {
        madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    }
}

// With byTime this is a stable merge of two runs; without it, all of `front` comes before all of
// `back`.
void AppendRuns(CommentList& list, RecordRun& front, RecordRun& back, bool byTime) {
    // Records moved between two releases: about a huge page of each run.
    constexpr size_t kReleaseEvery = kHugePage / sizeof(CommentRecord);
    size_t a = front.taken_;
    size_t b = back.taken_;
    const auto release = [](RecordRun& run, size_t next) {
        if (next - run.taken_ >= kReleaseEvery) {
            run.Release(next);
        }
    };
    while (a < front.size_ && b < back.size_) {
        // The strict < keeps front's record first when times are equal.
        if (byTime && back.records_[b].playTime < front.records_[a].playTime) {
            list.push_back(std::move(back.records_[b++]));
            release(back, b);
        } else {
            list.push_back(std::move(front.records_[a++]));
            release(front, a);
        }
    }
    for (; a < front.size_; ++a) {
        list.push_back(std::move(front.records_[a]));
        release(front, a + 1);
    }
    for (; b < back.size_; ++b) {
        list.push_back(std::move(back.records_[b]));
        release(back, b + 1);
    }
    // Destroys the remaining moved-from records and drops their whole pages.
    front.Release(front.size_);
    back.Release(back.size_);
}

}  // namespace quorbel
