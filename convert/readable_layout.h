// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The readable layout: a script of the stage's own resolution, widths from the real font, lanes that scrolling
// comments never overrun, top and bottom comments stacked in lanes of their own, one event per kept comment.
#include <string>

#include "convert/comment_record.h"
#include "convert/conversion_options.h"

namespace quorbel {

// Where things go on the stage, in stage pixels.
struct ReadableGeometry {
    int stageWidth = 1920;
    int stageHeight = 1080;
    double pixelsPerSize = 0;  // font pixels per unit of a comment's size
    double laneHeight = 0;     // a size-25 line plus the gap between lanes
    double laneGap = 0;
    double scrollGap = 0;  // free pixels between two scrolling comments of one lane
    int scrollLanes = 0;
    int fixedLanes = 0;
};

// The stage of the options (1920 x 1080 when they name none) and the lanes on it.
ReadableGeometry ReadableGeometryFor(const LayoutOptions& layout);

// Seconds a point of a scrolling comment takes to cross the stage: the options' scroll time, else the display
// time but at least kLeastScrollTime.
double ScrollTimeOf(const LayoutOptions& layout, double displayTime);

// How many comments a readable conversion kept, and how many of those waited for a lane.
struct ReadableCounts {
    size_t kept = 0;
    size_t delayed = 0;
};

// Writes basePath + ".ssa" as an ASS script in the readable layout from the time-sorted list. 0 on success, -1
// when the file cannot be created or written (the reason in *failure when given).
int WriteReadableScript(const CommentList& list, const std::string& basePath, const ConversionOptions& options,
                        std::string* failure = nullptr, ReadableCounts* counts = nullptr);

}  // namespace quorbel
