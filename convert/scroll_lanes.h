// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Lane searches, the back-off split of a scrolling comment that would catch up with a slower one, and the
// marking of lanes once a comment is placed.
#include <string_view>
#include <vector>

#include "convert/subtitle_converter.h"

namespace quorbel {

struct ScrollLaneChoice {
    int lane = -1;           // -1 only when every lane was excluded
    int cut = -1;            // x at which the comment must leave its lane; -1 when it need not
    double savedFree = 0.0;  // the lane's state when it was cut
    double savedSpeed = 0.0;
};

// The first lane of ClassOf(fontSize) that the one-line scrolling comment can enter without covering the
// lane's last comment, else the lane that frees first; with back-off on, where a faster comment must be cut.
ScrollLaneChoice FindScrollLane(const SubtitleConverter& converter, const CommentRecord& record,
                                std::u16string_view lineText);
// The same for a line whose MeasureTextWidth is known.
ScrollLaneChoice FindScrollLaneOfWidth(const SubtitleConverter& converter, const CommentRecord& record, int lineWidth);

// Shortens the record so that it stops at x = cut and inserts its continuation into the converter's queue.
// Returns false (record unchanged, nothing inserted) when the continuation would not start after the record,
// which only non-positive display times or letter spacings beyond any setting can give.
bool SplitForBackoff(SubtitleConverter& converter, CommentRecord& record, int lane, int cut, double savedFree,
                     double savedSpeed, std::u16string_view lineText);
bool SplitForBackoffOfWidth(SubtitleConverter& converter, CommentRecord& record, int lane, int cut, double savedFree,
                            double savedSpeed, int lineWidth);

// The first lane (from the top, or from the bottom) free at the time, else the first that frees earliest;
// -1 when the class has no lanes.
int FindTopLane(const SubtitleConverter& converter, double time, int size);
int FindBottomLane(const SubtitleConverter& converter, double time, int size);

// Blocks, in every class, the lanes that the middle of each line falls into: until the line's right edge has
// passed the entry line (scrolling), or for the lane display time (top and bottom).
void MarkScrollLanes(SubtitleConverter& converter, int lane, const std::vector<CommentLine>& lines,
                     const CommentRecord& record);
void MarkFixedLanes(SubtitleConverter& converter, int lane, const std::vector<CommentLine>& lines, int size,
                    double time);

}  // namespace quorbel
