// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the comments of a list are: how many of each kind, and how many in each span of the video.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "convert/comment_record.h"

namespace quorbel {

// Comments by the kind their mode gives, in the numbering of the current (newFormat) or the old format.
struct KindCounts {
    size_t scrolling = 0;
    size_t top = 0;
    size_t bottom = 0;
    size_t fixed = 0;  // mode 0: shown for good
    size_t other = 0;  // a mode no kind answers to: never shown
};

KindCounts CountKinds(const CommentList& list, bool newFormat);

// How many comments start in each of `spans` equal spans of `length` seconds (times outside count in the first or
// the last span); empty when spans is 0 or the length is not positive.
std::vector<uint32_t> CountPerSpan(const CommentList& list, double length, size_t spans);

struct BusyMinute {
    int64_t minute = 0;  // from the start: 0 is 0:00 to 1:00
    size_t comments = 0;
};

// The `most` minutes with the most comments, busiest first (an earlier one first among equals).
std::vector<BusyMinute> BusiestMinutes(const CommentList& list, size_t most);

}  // namespace quorbel
