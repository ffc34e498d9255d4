// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Comments as the converter sees them, loaded from a comment file and put in time order.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "components/xml_combine.h"
#include "convert/comment_text.h"

namespace quorbel {

// One comment: what the comment file says plus the working fields that the lane layout fills in. A million of them
// are loaded, sorted and copied, so the fields are ordered to leave no padding.
struct CommentRecord {
    double playTime = 0.0;         // seconds from the start of the video
    int32_t fontSize = 25;         // the site's units
    uint32_t colour = 0xFFFFFF;    // 0x00BBGGRR, the subtitle script's byte order
    int32_t mode = 1;              // scrolling, top, bottom or static; the values depend on the format
    int32_t excludedLane = -1;     // lane a continuation may not take; -1 none (here to fill the gap before text)
    CommentText text;              // may hold line feeds
    int32_t startX = 0;            // x of the left edge when scrolling starts (358 after converter set-up)
    int32_t endRight = 0;          // x of the right edge when scrolling ends; 0 unless the comment was cut
    double duration = 86400000.0;  // seconds shown
    double savedLaneFree = 0.0;    // lane state saved when the comment was cut
    double savedLaneSpeed = -1.0;
    double ownFreeTime = 0.0;  // free time of the uncut comment
};

// Ordered by play time once SortCommentsByTime has run; the converter inserts continuations into it.
using CommentList = std::vector<CommentRecord>;

// Texts lie in their stores in file order, and a conversion reads them in time order: each would be a cache miss.
// Loops over the list ask this many records ahead for the text they will read.
inline constexpr size_t kTextsAhead = 16;

// Starts fetching the text of list[index], if there is one, into the cache.
inline void PrefetchText(const CommentList& list, size_t index) {
    if (index < list.size()) {
        __builtin_prefetch(list[index].text.data());
    }
}

// Replaces the list's records with the comments of the file: the site's form (both layouts of the comment-file
// component) or any other form the component reads (status.form tells which; kUnknown leaves the list empty).
// Returns the number of records; a missing or unreadable file gives 0, a broken one the comments before the fault.
size_t LoadComments(const std::string& path, CommentList& list, double displayTime);
// The same, telling how the file read. A file refused or cancelled leaves the list empty.
size_t LoadComments(const std::string& path, CommentList& list, double displayTime, CommentFileStatus& status);
// The same, with the list then sorted as SortCommentsByTime sorts it. A large file's two parts are each sorted as
// soon as they are read, while the other may still be read, and then merged.
size_t LoadCommentsInTimeOrder(const std::string& path, CommentList& list, double displayTime,
                               CommentFileStatus& status);

// The record of one comment of a comment file, as the loading makes it; its text goes into the store.
CommentRecord RecordOfEntry(const CommentEntry& entry, double displayTime, CommentTextStore& texts);

// Puts the list in ascending play-time order; comments of equal time keep their order. When the thread's cancel
// flag is raised it stops soon, leaving the list's records as they were (in no defined order).
void SortCommentsByTime(CommentList& list);

// The colour of a comment file (0xRRGGBB, higher bits dropped) in the script's order 0xBBGGRR.
uint32_t SwapRedBlue(int32_t fileColour);

}  // namespace quorbel
