// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Lanes of the readable layout, in stage pixels and seconds. Scrolling comments enter at the right edge of the
// stage and leave at the left; a lane takes a new one only when it neither touches the comment ahead at its entry
// nor catches up with it before that one has left. Top and bottom comments share one table of fixed lanes, top
// ones filling it from the top and bottom ones from the bottom, so they never cover each other.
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
    // gap: the free pixels kept between two scrolling comments of one lane.
    ReadableLanes(int scrollLanes, int fixedLanes, double stageWidth, double gap);

    // A place for a scrolling comment of the given width shown for `duration` from `time`, `lanes` lanes high.
    // Nothing when it is to be dropped.
    std::optional<LaneSlot> Scroll(double time, double duration, double width, int lanes, WhenFull whenFull,
                                   double maxDelay);
    // A place for a top (fromTop) or bottom comment shown for `duration` from `time`.
    std::optional<LaneSlot> Fixed(double time, double duration, int lanes, bool fromTop, WhenFull whenFull,
                                  double maxDelay);

    int FixedLaneCount() const { return static_cast<int>(fixedEnd_.size()); }

  private:
    struct Mover {
        double start = 0.0;
        double end = 0.0;    // when its right edge reaches the left edge of the stage
        double speed = 0.0;  // pixels per second; 0: the lane never held a comment
        double width = 0.0;
    };
    // The earliest time a comment of this speed may enter behind the lane's last comment.
    double FreeFrom(const Mover& ahead, double speed) const;
    // The start lane to use and when, over the per-lane earliest times `free`, for a block of `lanes` lanes;
    // scanning from the top or from the bottom.
    std::optional<LaneSlot> Choose(const std::vector<double>& free, double time, int lanes, bool fromTop,
                                   WhenFull whenFull, double maxDelay) const;

    double stageWidth_;
    double gap_;
    std::vector<Mover> scroll_;
    std::vector<double> fixedEnd_;
    std::vector<double> free_;  // scratch
};

}  // namespace quorbel
