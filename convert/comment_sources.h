// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Several comment files of one video, of any forms, moved in time and merged into one list for one conversion;
// the merged list written back in the site's attribute form.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "components/xml_combine.h"
#include "convert/comment_record.h"
#include "platform/write_limit.h"

namespace quorbel {

// Comments of different inputs with the same text closer than this are one comment seen by two sources.
inline constexpr double kDuplicateWindow = 1.0;

// One input: a comment file and the seconds its times move by (negative: earlier).
struct CommentSource {
    std::string path;
    double shift = 0;
};

// What reading one input gave.
struct SourceOutcome {
    CommentFileStatus status;
    size_t comments = 0;     // read from the file
    size_t beforeStart = 0;  // moved before the start of the video by the shift, and left out
};

struct MergedComments {
    CommentList list;  // in time order
    std::vector<SourceOutcome> sources;
    std::vector<uint32_t> input;  // the input of each comment of the list, by index
    // Beside each comment of the list what the site's attribute form keeps and the list does not: its id and the
    // time it was sent (empty unless asked for).
    std::vector<std::array<std::u16string, 2>> extras;
    size_t duplicates = 0;  // left out as the same comment from another input
};

// Whether an input failed in a way that leaves nothing to merge: refused, of no known form, or cancelled.
bool SourceFailed(const SourceOutcome& outcome);

// Reads every input, moves its times by its shift (leaving out what falls before 0) and merges them in time order
// (equal times in the order of the inputs); a comment whose text an earlier comment of another input has within
// kDuplicateWindow seconds is left out unless keepDuplicates. False, with what was read so far, when an input
// failed (SourceFailed) or the cancel flag was raised. Throws std::bad_alloc.
bool MergeSources(const std::vector<CommentSource>& sources, double displayTime, bool keepDuplicates, bool keepExtras,
                  MergedComments& merged);

// Moves a time-sorted list by `seconds` and leaves out what falls before 0; returns how many were left out.
size_t ShiftComments(CommentList& sorted, double seconds);

// Writes the list in the site's attribute form (time, mode, size, colour as the file has it, sent time, id, text),
// with extras[from[i]] beside list[i] where there is one (a sent time of 0 where none is known); the file is
// replaced whole or left as it was. False when it cannot be written.
bool WriteCommentsAsSiteXml(const std::string& path, const CommentList& list, const std::vector<size_t>& from,
                            const std::vector<std::array<std::u16string, 2>>& extras, WriteLimit limit = {});

}  // namespace quorbel
