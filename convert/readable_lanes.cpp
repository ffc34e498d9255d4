// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/readable_lanes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorbel {

ReadableLanes::ReadableLanes(int scrollLanes, int fixedLanes, double stageWidth, double gap)
    : stageWidth_(stageWidth),
      gap_(gap),
      scroll_(static_cast<size_t>(std::max(scrollLanes, 0))),
      fixedEnd_(static_cast<size_t>(std::max(fixedLanes, 0)), -std::numeric_limits<double>::infinity()) {}

double ReadableLanes::FreeFrom(const Mover& ahead, double speed) const {
    if (ahead.speed <= 0) {
        return -std::numeric_limits<double>::infinity();
    }
    // Entry: the right edge of the comment ahead has moved `gap` clear of the stage's right edge.
    double from = ahead.start + (ahead.width + gap_) / ahead.speed;
    if (speed > ahead.speed) {
        // A faster comment closes in; it must still be `gap` clear of the left edge when the one ahead leaves.
        from = std::max(from, ahead.end - (stageWidth_ - gap_) / speed);
    }
    return from;
}

std::optional<LaneSlot> ReadableLanes::Choose(const std::vector<double>& free, double time, int lanes, bool fromTop,
                                              WhenFull whenFull, double maxDelay) const {
    const int count = static_cast<int>(free.size());
    lanes = std::min(lanes, count);
    if (lanes <= 0) {
        return std::nullopt;
    }
    std::optional<LaneSlot> earliest;
    for (int k = 0; k + lanes <= count; ++k) {
        const int first = fromTop ? k : count - lanes - k;
        double from = free[first];
        for (int j = 1; j < lanes; ++j) {
            from = std::max(from, free[first + j]);
        }
        if (from <= time) {
            return LaneSlot{first, time};
        }
        if (!earliest || from < earliest->start) {
            earliest = LaneSlot{first, from};
        }
    }
    switch (whenFull) {
        case WhenFull::kWait:
            if (earliest->start - time <= maxDelay) {
                // On the script's grid of hundredths, never before the lane is free.
                earliest->start = std::ceil(earliest->start * 100 - 1e-6) / 100;
                return earliest;
            }
            return std::nullopt;
        case WhenFull::kOverlap:
            return LaneSlot{earliest->lane, time};
        case WhenFull::kDrop:
            break;
    }
    return std::nullopt;
}

std::optional<LaneSlot> ReadableLanes::Scroll(double time, double duration, double width, int lanes, WhenFull whenFull,
                                              double maxDelay) {
    if (!(duration > 0) || scroll_.empty()) {
        return std::nullopt;
    }
    const double speed = (stageWidth_ + width) / duration;
    free_.resize(scroll_.size());
    for (size_t i = 0; i < scroll_.size(); ++i) {
        free_[i] = FreeFrom(scroll_[i], speed);
    }
    std::optional<LaneSlot> slot;
    // A lane behind a top or bottom comment on screen is taken only when no other is free: a scrolling comment
    // may cross a standing one, but better not.
    const int count = static_cast<int>(scroll_.size());
    const int block = std::min(lanes, count);
    for (int first = 0; first + block <= count && !slot; ++first) {
        bool clear = true;
        for (int j = first; j < first + block && clear; ++j) {
            clear = free_[j] <= time && (j >= FixedLaneCount() || fixedEnd_[j] <= time);
        }
        if (clear) {
            slot = LaneSlot{first, time};
        }
    }
    if (!slot) {
        slot = Choose(free_, time, lanes, true, whenFull, maxDelay);
    }
    if (slot) {
        const int last = std::min(slot->lane + lanes, static_cast<int>(scroll_.size()));
        for (int i = slot->lane; i < last; ++i) {
            scroll_[i] = Mover{slot->start, slot->start + duration, speed, width};
        }
    }
    return slot;
}

std::optional<LaneSlot> ReadableLanes::Fixed(double time, double duration, int lanes, bool fromTop, WhenFull whenFull,
                                             double maxDelay) {
    if (!(duration > 0)) {
        return std::nullopt;
    }
    const std::optional<LaneSlot> slot = Choose(fixedEnd_, time, lanes, fromTop, whenFull, maxDelay);
    if (slot) {
        const int last = std::min(slot->lane + lanes, static_cast<int>(fixedEnd_.size()));
        for (int i = slot->lane; i < last; ++i) {
            fixedEnd_[i] = std::max(fixedEnd_[i], slot->start + duration);
        }
    }
    return slot;
}

}  // namespace quorbel
