// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/readable_lanes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorbel {
namespace {

constexpr double kNever = -std::numeric_limits<double>::infinity();

// What the when-full rule makes of a comment for which no lane is free by `time`, given the place that frees first.
std::optional<LaneSlot> WhenNoneFree(LaneSlot earliest, double time, WhenFull whenFull, double maxDelay) {
    switch (whenFull) {
        case WhenFull::kWait:
            if (earliest.start - time <= maxDelay) {
                // On the script's grid of hundredths, never before the lane is free.
                earliest.start = std::ceil(earliest.start * 100 - 1e-6) / 100;
                return earliest;
            }
            return std::nullopt;
        case WhenFull::kOverlap:
            return LaneSlot{earliest.lane, time};
        case WhenFull::kDrop:
            break;
    }
    return std::nullopt;
}

// Choose for a comment one lane high, with each lane's earliest time `freeOf(lane)` worked out only as far as the
// search goes: most comments find a free lane among the first few.
template <typename FreeOf>
std::optional<LaneSlot> ChooseOne(int count, double time, bool fromTop, WhenFull whenFull, double maxDelay,
                                  FreeOf&& freeOf) {
    if (count <= 0) {
        return std::nullopt;
    }
    LaneSlot earliest{-1, 0.0};
    for (int k = 0; k < count; ++k) {
        const int lane = fromTop ? k : count - 1 - k;
        const double from = freeOf(lane);
        if (from <= time) {
            return LaneSlot{lane, time};
        }
        if (earliest.lane < 0 || from < earliest.start) {
            earliest = LaneSlot{lane, from};
        }
    }
    return WhenNoneFree(earliest, time, whenFull, maxDelay);
}

}  // namespace

ReadableLanes::ReadableLanes(int scrollLanes, int fixedLanes, double stageWidth, double gap)
    : stageWidth_(stageWidth),
      gap_(gap),
      scrollLanes_(std::max(scrollLanes, 0)),
      fixedLanes_(std::max(fixedLanes, 0)),
      lanes_(static_cast<size_t>(std::max(scrollLanes_, fixedLanes_)), Lane{kNever, kNever, 0.0, kNever, 0.0}) {}

template <typename FreeOf>
std::optional<LaneSlot> ReadableLanes::ChooseLanes(int count, double time, int lanes, bool fromTop, WhenFull whenFull,
                                                   double maxDelay, const FreeOf& freeOf) {
    if (lanes == 1) {
        return ChooseOne(count, time, fromTop, whenFull, maxDelay, freeOf);
    }
    free_.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        free_[i] = freeOf(i);
    }
    return Choose(free_, time, lanes, fromTop, whenFull, maxDelay);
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
    return WhenNoneFree(*earliest, time, whenFull, maxDelay);
}

std::optional<LaneSlot> ReadableLanes::Scroll(double time, double duration, double width, int lanes, WhenFull whenFull,
                                              double maxDelay) {
    if (!(duration > 0) || scrollLanes_ == 0) {
        return std::nullopt;
    }
    const double speed = (stageWidth_ + width) / duration;
    // Held in locals: stores into free_ would otherwise make the compiler read the members and divide anew for
    // every lane.
    const double crossing = (stageWidth_ - gap_) / speed;
    const double half = stageWidth_ / 2;
    const double gap = gap_;
    const Lane* const state = lanes_.data();
    const auto freeOf = [&](int i) {
        const Lane& lane = state[i];
        // Behind every scrolling comment of the lane: entering clear of the last one, and, if faster, still `gap`
        // short of the left edge when the last one leaves (a slower one never catches up, so the bound holds).
        const double from = std::max(lane.entryClear, lane.scrollEnd - crossing);
        // Reaching the standing comment's place only once it is gone.
        const double toStanding = std::max(half - lane.standHalf - gap, 0.0);
        return std::max(from, lane.standEnd - toStanding / speed);
    };
    const std::optional<LaneSlot> slot = ChooseLanes(scrollLanes_, time, lanes, true, whenFull, maxDelay, freeOf);
    if (slot) {
        const int last = std::min(slot->lane + lanes, scrollLanes_);
        for (int i = slot->lane; i < last; ++i) {
            Lane& lane = lanes_[i];
            lane.fastest = lane.scrollEnd <= slot->start ? speed : std::max(lane.fastest, speed);
            lane.entryClear = std::max(lane.entryClear, slot->start + (width + gap_) / speed);
            lane.scrollEnd = std::max(lane.scrollEnd, slot->start + duration);
        }
    }
    return slot;
}

std::optional<LaneSlot> ReadableLanes::Fixed(double time, double duration, double width, int lanes, bool fromTop,
                                             WhenFull whenFull, double maxDelay) {
    if (!(duration > 0) || fixedLanes_ == 0) {
        return std::nullopt;
    }
    const double half = std::max(width, 0.0) / 2;
    // Pixels from the stage's left edge to `gap` short of this comment's left edge: a scrolling comment of the lane
    // must have its right edge past there before this one shows.
    const double passed = std::max(stageWidth_ / 2 - half - gap_, 0.0);
    const Lane* const state = lanes_.data();
    const auto freeOf = [&](int i) {
        const Lane& lane = state[i];
        double from = lane.standEnd;
        if (lane.fastest > 0) {
            // Each scrolling comment's right edge passes `passed` at its end less passed / its speed; the fastest
            // speed bounds that for all of them.
            from = std::max(from, lane.scrollEnd - passed / lane.fastest);
        }
        return from;
    };
    const std::optional<LaneSlot> slot = ChooseLanes(fixedLanes_, time, lanes, fromTop, whenFull, maxDelay, freeOf);
    if (slot) {
        const int last = std::min(slot->lane + lanes, fixedLanes_);
        for (int i = slot->lane; i < last; ++i) {
            Lane& lane = lanes_[i];
            lane.standHalf = lane.standEnd <= slot->start ? half : std::max(lane.standHalf, half);
            lane.standEnd = std::max(lane.standEnd, slot->start + duration);
        }
    }
    return slot;
}

}  // namespace quorbel
