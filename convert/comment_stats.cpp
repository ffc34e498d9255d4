// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/comment_stats.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace quorbel {

KindCounts CountKinds(const CommentList& list, bool newFormat) {
    // The kinds as the layouts read the modes.
    const int scrollLimit = newFormat ? 4 : 2;
    const int topMode = newFormat ? 5 : 3;
    const int bottomMode = newFormat ? 4 : 2;
    KindCounts counts;
    for (const CommentRecord& record : list) {
        if (record.mode == 0) {
            ++counts.fixed;
        } else if (record.mode < scrollLimit) {
            ++counts.scrolling;
        } else if (record.mode == topMode) {
            ++counts.top;
        } else if (record.mode == bottomMode) {
            ++counts.bottom;
        } else {
            ++counts.other;
        }
    }
    return counts;
}

std::vector<uint32_t> CountPerSpan(const CommentList& list, double length, size_t spans) {
    // Writing !(length > 0) also rejects a NaN length, which a plain length <= 0 test would let
    // through.
    if (spans == 0 || !(length > 0) || !std::isfinite(length)) {
        return {};
    }
    std::vector<uint32_t> counts(spans, 0);
    for (const CommentRecord& record : list) {
        // With length 600 and 10 spans, a time of 125 gives 2.08 and counts in span 2; a time of
        // 700 is clamped to span 9, and a NaN time counts in span 0.
        const double at = std::isnan(record.playTime) ? 0.0 : record.playTime / length * static_cast<double>(spans);
        const double span = std::clamp(at, 0.0, static_cast<double>(spans - 1));
        ++counts[static_cast<size_t>(span)];
    }
    return counts;
}

std::vector<BusyMinute> BusiestMinutes(const CommentList& list, size_t most) {
    std::map<int64_t, size_t> minutes;
    for (const CommentRecord& record : list) {
        if (std::isfinite(record.playTime)) {
            // The clamp keeps the minute inside int64_t range before the cast; infinite and NaN
            // times never reach it.
            const double minute = std::clamp(std::floor(record.playTime / 60), -1e15, 1e15);
            ++minutes[static_cast<int64_t>(minute)];
        }
    }
    std::vector<BusyMinute> busiest;
    busiest.reserve(minutes.size());
    // The map yields minutes in ascending order and the sort is stable, so among equal counts the
    // earlier minute comes first.
    for (const auto& [minute, count] : minutes) {
        busiest.push_back({minute, count});
    }
    std::stable_sort(busiest.begin(), busiest.end(),
                     [](const BusyMinute& a, const BusyMinute& b) { return a.comments > b.comments; });
    // When most exceeds the number of minutes, every minute is returned.
    busiest.resize(std::min(busiest.size(), most));
    return busiest;
}

}  // namespace quorbel
