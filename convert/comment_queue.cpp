// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/comment_queue.h"

#include <algorithm>
#include <utility>

namespace quorbel {

// Why this gives the list's own order: the list starts sorted, and a continuation always starts strictly after
// the record being placed, so every record up to the current one has a smaller time than the continuation and
// its insertion point lies among the pending records; inserting at the lower bound keeps the list sorted. The
// pending records therefore always form a sorted run whose front is placed next, and a new continuation goes
// after the pending records of smaller time and before all of equal or greater time, continuations and the
// file's records alike. Hence: smaller time first; at equal time the newest continuation first, then older
// ones, then the file's records, which keep their own order.
bool TimeOrderedQueue::Later(const Pending& a, const Pending& b) {
    if (a.playTime != b.playTime) {
        return a.playTime > b.playTime;
    }
    return a.sequence < b.sequence;
}

void TimeOrderedQueue::Reset(CommentList* list) {
    list_ = list;
    nextRecord_ = 0;
    inserted_ = 0;
    continuations_.clear();
    heap_.clear();
    placedContinuations_.clear();
}

CommentRecord* TimeOrderedQueue::Next() {
    const bool haveRecord = list_ && nextRecord_ < list_->size();
    // A continuation goes before the next record of the list unless that record's time is smaller.
    if (!heap_.empty() && (!haveRecord || !((*list_)[nextRecord_].playTime < heap_.front().playTime))) {
        std::pop_heap(heap_.begin(), heap_.end(), Later);
        const size_t slot = heap_.back().slot;
        heap_.pop_back();
        placedContinuations_.emplace_back(nextRecord_, slot);
        return &continuations_[slot];
    }
    if (!haveRecord) {
        return nullptr;
    }
    PrefetchText(*list_, nextRecord_ + kTextsAhead);
    return &(*list_)[nextRecord_++];
}

void TimeOrderedQueue::Insert(CommentRecord continuation) {
    heap_.push_back(Pending{continuation.playTime, inserted_++, continuations_.size()});
    continuations_.push_back(std::move(continuation));
    std::push_heap(heap_.begin(), heap_.end(), Later);
}

void TimeOrderedQueue::Finish() {
    if (!list_) {
        return;
    }
    while (!heap_.empty() && Next()) {
    }
    if (placedContinuations_.empty()) {
        return;
    }
    // Merges from the back in place: each of the list's records moves at most once, and a list loaded with some
    // room to spare is not reallocated.
    CommentList& list = *list_;
    size_t source = list.size();
    list.resize(list.size() + placedContinuations_.size());
    size_t target = list.size();
    for (size_t j = placedContinuations_.size(); j-- > 0;) {
        const auto [recordsBefore, slot] = placedContinuations_[j];
        while (source > recordsBefore) {
            list[--target] = std::move(list[--source]);
        }
        list[--target] = std::move(continuations_[slot]);
    }
    continuations_.clear();
    placedContinuations_.clear();
    nextRecord_ = list_->size();
}

}  // namespace quorbel
