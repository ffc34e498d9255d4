// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Lanes of the readable layout, in stage pixels and seconds: one map that every kind of comment consults, so that
// no comment is drawn over another of any kind. Scrolling comments enter at the right edge of the stage and leave
// at the left; a lane takes one only when it neither touches the comment ahead at its entry nor catches up with it
// before that one has left, and reaches a standing comment of the lane only after that one is gone. Standing (top
// and bottom) comments sit centred, top ones filling the lanes from the top and bottom ones from the bottom; a lane
// takes one when no scrolling comment of the lane is still to pass its place.
#include <optional>
#include <vector>

#include "convert/layout_options.h"

namespace quorbel {

struct LaneSlot {
    int lane = 0;        // the first (topmost) of the comment's lanes
    double start = 0.0;  // when it is shown: its own time, or later when it waited for the lane
};

class ReadableLanes {
  public:
    // gap: the free pixels kept between two comments of one lane.
    ReadableLanes(int scrollLanes, int fixedLanes, double stageWidth, double gap);

    // A place for a scrolling comment of the given width shown for `duration` from `time`, `lanes` lanes high.
    // Nothing when it is to be dropped.
    std::optional<LaneSlot> Scroll(double time, double duration, double width, int lanes, WhenFull whenFull,
                                   double maxDelay);
    // A place for a top (fromTop) or bottom comment of the given width, centred, shown for `duration` from `time`.
    std::optional<LaneSlot> Fixed(double time, double duration, double width, int lanes, bool fromTop,
                                  WhenFull whenFull, double maxDelay);

    int FixedLaneCount() const { return fixedLanes_; }

  private:
    // What a lane holds, kept as bounds that only grow, so that a comment forced over others (WhenFull::kOverlap)
    // adds to them and later comments still keep clear of every one.
    struct Lane {
        double entryClear;  // when the right edge of the last scrolling comment is `gap` clear of the right edge
        double scrollEnd;   // when the last scrolling comment has left the stage
        double fastest;     // the fastest scrolling comment since the lane was last empty, pixels per second
        double standEnd;    // when the last standing comment goes
        double standHalf;   // half the width of the widest standing comment up to standEnd
    };
    // The start lane to use and when, over the per-lane earliest times `free`, for a block of `lanes` lanes;
    // scanning from the top or from the bottom.
    std::optional<LaneSlot> Choose(const std::vector<double>& free, double time, int lanes, bool fromTop,
                                   WhenFull whenFull, double maxDelay) const;
    // Choose over `count` lanes whose earliest times `freeOf(lane)` gives; for a comment one lane high only as far
    // as the search goes.
    template <typename FreeOf>
    std::optional<LaneSlot> ChooseLanes(int count, double time, int lanes, bool fromTop, WhenFull whenFull,
                                        double maxDelay, const FreeOf& freeOf);

    double stageWidth_;
    double gap_;
    int scrollLanes_;
    int fixedLanes_;
    std::vector<Lane> lanes_;
    std::vector<double> free_;  // scratch
};

}  // namespace quorbel
