// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A frame of a comment file at a chosen second under chosen options, as the layout dialog shows it live.
#include <string>

#include "convert/comment_record.h"
#include "convert/conversion_options.h"
#include "convert/frame_preview.h"

namespace quorbel {

// Converts the comments of the time-sorted list that can be on screen at `seconds` (those of the half minute
// before it) with the options into scratchBase + ".ssa" and draws that script at `seconds`, width x height, over a
// dark grey. Only the background when the script cannot be written.
PreviewFrame PreviewLayout(const CommentList& sorted, const ConversionOptions& options, double seconds, int width,
                           int height, const std::string& scratchBase);

}  // namespace quorbel
