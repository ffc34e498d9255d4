// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/scroll_lanes.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "convert/text_width.h"
#include "platform/diagnostics.h"

namespace quorbel {
namespace {

// Speeds whose magnitude is below this count as a lane that does not move. FindScrollLaneOfWidth
// then tests such a lane by time alone, not by how far its last comment has travelled.
constexpr double kStillSpeed = 0.0001;

// Indexed by the class number c, from kBig to kSmall, in the trace lines of MarkScrollLanes; the
// fixed names are used by MarkFixedLanes.
const char* const kScrollTraceNames[] = {"big", "medium", "small"};
const char* const kFixedTraceNames[] = {"bigs", "mediums", "smalls"};

// The time at which a line of width w that starts at startX has its right edge on the entry line.
double FreeTime(const CommentRecord& record, int width) {
    // The line's right edge starts at startX + width and moves travel units over the duration.
    // With width 100, startX 500 and duration 4, travel is 600 at 150 per second. The right edge
    // then reaches kEntryLine (600 - kEntryLine) / 150 seconds after playTime.
    const double travel = static_cast<double>(width) + record.startX;
    return record.playTime + record.duration * (travel - kEntryLine) / travel;
}

// Calls mark(class, k) for every class lane that the middle of each line falls into.
template <typename Mark>
void ForEachBlockedLane(const SubtitleConverter& converter, int lane, int size, const std::vector<CommentLine>& lines,
                        Mark&& mark) {
    const SizeGeometry geometry = LaneGeometry(converter, size);
    // A size with no lanes or no line slots marks nothing; this also keeps the divisions below
    // from dividing by zero.
    if (geometry.laneCount <= 0 || geometry.lineSlots <= 0) {
        return;
    }
    // The height of one lane of this size.
    const double h = static_cast<double>(kScreenHeight) / geometry.laneCount;
    for (const CommentLine& line : lines) {
        // 64 bits, so that line.number * kScreenHeight cannot overflow an int before the division
        // by the slot count.
        const int64_t lineOffset = static_cast<int64_t>(line.number) * kScreenHeight / geometry.lineSlots;
        const int64_t top = lineOffset + TruncToInt(lane * h);
        const int64_t bottom = lineOffset + TruncToInt((lane + 1) * h);
        // Only the midpoint of the line's band decides the lanes it blocks, so a line that
        // overlaps a lane edge blocks just one lane per class.
        const double mid = static_cast<double>(top + bottom) * 0.5;
        for (int c = kBig; c <= kSmall; ++c) {
            const int laneCount = converter.classes[c].laneCount;
            if (laneCount <= 0) {
                continue;
            }
            const double k = std::floor(mid / (kScreenHeight / laneCount));
            // A midpoint that falls outside class c's lanes marks nothing in that class.
            if (k >= 0 && k < laneCount) {
                mark(line, c, static_cast<size_t>(k));
            }
        }
    }
}

// Scans from the top or from the bottom and returns the first lane whose end is at or before
// `time`. Failing that, it returns the lane with the smallest end; the strict < keeps the first
// one scanned on a tie. With fixedEnd {5, 3, 8} from the top, time 4 gives 1 at once, and time 2
// also gives 1 (earliest end 3). An empty class gives -1.
int FindFixedLane(const SubtitleConverter& converter, double time, int size, bool fromTop) {
    const std::vector<double>& fixedEnd = converter.classes[ClassOf(converter, size)].fixedEnd;
    const int n = static_cast<int>(fixedEnd.size());
    double best = std::numeric_limits<double>::max();
    int earliest = -1;
    for (int step = 0; step < n; ++step) {
        const int i = fromTop ? step : n - 1 - step;
        if (fixedEnd[i] < best) {
            best = fixedEnd[i];
            earliest = i;
        }
        if (time >= fixedEnd[i]) {
            return i;
        }
    }
    return earliest;
}

}  // namespace

ScrollLaneChoice FindScrollLane(const SubtitleConverter& converter, const CommentRecord& record,
                                std::u16string_view lineText) {
    return FindScrollLaneOfWidth(converter, record, MeasureTextWidth(converter, record.fontSize, lineText));
}

// Lanes are tried in order, skipping the lane a continuation was cut from, while the smallest
// scrollFree is tracked as the fallback.
ScrollLaneChoice FindScrollLaneOfWidth(const SubtitleConverter& converter, const CommentRecord& record, int width) {
    const SizeClass& sizeClass = converter.classes[ClassOf(converter, record.fontSize)];
    const int n = static_cast<int>(sizeClass.scrollFree.size());
    double best = std::numeric_limits<double>::max();
    int earliest = -1;
    int found = -1;
    for (int i = 0; i < n; ++i) {
        if (i == record.excludedLane) {
            continue;
        }
        const double free = sizeClass.scrollFree[i];
        const double speed = sizeClass.scrollSpeed[i];
        if (free < best) {
            best = free;
            earliest = i;
        }
        // The lane's last comment had its right edge on the entry line at its free time and moves left.
        if (std::fabs(speed) > kStillSpeed && (record.playTime - free) * speed > kEntryLine - record.startX) {
            found = i;
            break;
        }
        // A lane whose speed magnitude is exactly kStillSpeed passes neither test, so it can only
        // be chosen as the earliest.
        if (std::fabs(speed) < kStillSpeed && record.playTime >= free) {
            found = i;
            break;
        }
    }
    ScrollLaneChoice choice;
    // The fallback leaves the comment covering the lane's last one; lane is -1 only when no lane
    // was tried.
    choice.lane = found != -1 ? found : earliest;
    // Back-off is worked out only for a lane found free, never for the fallback.
    if (converter.options.scrollBackoff && found != -1) {
        const double free = sizeClass.scrollFree[found];
        const double speed = sizeClass.scrollSpeed[found];
        // This comment's own speed, travel over its duration.
        const double v = (static_cast<double>(width) + record.startX) / record.duration;
        // Only a comment faster than the lane's last one can catch it up.
        if (speed != 0 && v > speed) {
            // Where the faster comment would reach the slower one's right edge.
            const double cut = std::trunc(record.startX - v * (record.playTime - free) * speed / (v - speed));
            // A catch-up point off the screen or at the start leaves cut at -1, so no split is
            // made.
            if (cut > 0 && cut < record.startX) {
                choice.cut = static_cast<int>(cut);
                choice.savedFree = free;
                choice.savedSpeed = speed;
            }
        }
    }
    return choice;
}

bool SplitForBackoff(SubtitleConverter& converter, CommentRecord& record, int lane, int cut, double savedFree,
                     double savedSpeed, std::u16string_view lineText) {
    return SplitForBackoffOfWidth(converter, record, lane, cut, savedFree, savedSpeed,
                                  MeasureTextWidth(converter, record.fontSize, lineText));
}

bool SplitForBackoffOfWidth(SubtitleConverter& converter, CommentRecord& record, int lane, int cut, double savedFree,
                            double savedSpeed, int width) {
    const double travel = static_cast<double>(width) + record.startX;
    // The time the comment takes to move from startX to cut at travel / duration. With startX 640,
    // cut 440, duration 4 and travel 800, dt is 200 * 4 / 800 = 1 second.
    const double dt = static_cast<double>(record.startX - cut) * record.duration / travel;
    const double continuationStart = record.playTime + dt;
    // A continuation that does not start after the record would be inserted before it and never placed.
    if (!(continuationStart > record.playTime) || std::isnan(record.duration - dt)) {
        return false;
    }
    // The continuation starts at cut with the remaining duration, so its speed is unchanged: in
    // the example it travels 600 in 3 seconds, 200 per second, as 800 in 4 did.
    CommentRecord continuation = record;
    continuation.playTime = continuationStart;
    continuation.duration = record.duration - dt;
    continuation.startX = cut;
    // excludedLane keeps FindScrollLaneOfWidth from putting the continuation back into the lane it
    // was cut from.
    continuation.excludedLane = lane;
    continuation.savedLaneFree = savedFree;
    continuation.savedLaneSpeed = savedSpeed;
    // The free time the whole comment would have had, computed before the record is shortened.
    continuation.ownFreeTime = FreeTime(record, width);
    record.duration = dt;
    record.endRight = TruncToInt(static_cast<double>(width) + cut);
    // The record must be shortened before the copy is moved into the queue; afterwards the caller
    // places only the first part.
    converter.queue->Insert(std::move(continuation));
    return true;
}

int FindTopLane(const SubtitleConverter& converter, double time, int size) {
    return FindFixedLane(converter, time, size, true);
}

int FindBottomLane(const SubtitleConverter& converter, double time, int size) {
    return FindFixedLane(converter, time, size, false);
}

void MarkScrollLanes(SubtitleConverter& converter, int lane, const std::vector<CommentLine>& lines,
                     const CommentRecord& record) {
    const bool trace = TraceEnabled();
    const CommentLine* measured = nullptr;
    double free = 0.0;
    double speed = 0.0;
    // The callback runs once per class for each line, so the width, free time and speed are cached
    // by the line's address and worked out once per line.
    ForEachBlockedLane(converter, lane, record.fontSize, lines, [&](const CommentLine& line, int c, size_t k) {
        if (measured != &line) {
            measured = &line;
            const int width = LineWidth(converter, record.fontSize, line);
            free = FreeTime(record, width);
            speed = (static_cast<double>(width) + record.startX) / record.duration;
        }
        SizeClass& sizeClass = converter.classes[c];
        // The free time only ever moves later, while the speed is always the latest comment's,
        // even when the free time did not change.
        if (sizeClass.scrollFree[k] < free) {
            sizeClass.scrollFree[k] = free;
        }
        sizeClass.scrollSpeed[k] = speed;
        if (trace) {
            Diagnostic(DiagnosticKind::kTrace, ">>>>>>>>>>>>>update %s[%i]\n", kScrollTraceNames[c],
                       static_cast<int>(k));
        }
    });
}

void MarkFixedLanes(SubtitleConverter& converter, int lane, const std::vector<CommentLine>& lines, int size,
                    double time) {
    const bool trace = TraceEnabled();
    // A fixed comment blocks its lanes for laneDisplayTime from its play time; as with scrolling,
    // a lane's end only moves later.
    const double end = time + converter.laneDisplayTime;
    ForEachBlockedLane(converter, lane, size, lines, [&](const CommentLine&, int c, size_t k) {
        double& fixedEnd = converter.classes[c].fixedEnd[k];
        if (fixedEnd < end) {
            fixedEnd = end;
        }
        if (trace) {
            Diagnostic(DiagnosticKind::kTrace, ">>>>>>>>>>>>>update %s[%i]\n", kFixedTraceNames[c],
                       static_cast<int>(k));
        }
    });
}

}  // namespace quorbel
