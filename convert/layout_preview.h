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

// The dark grey behind every preview, 0xRRGGBB.
inline constexpr uint32_t kPreviewBackground = 0x303438;

// Converts the whole time-sorted list with the options into scratchBase + ".ssa", for a preview that plays; false
// when the script cannot be written.
bool WritePreviewScript(const CommentList& sorted, const ConversionOptions& options, const std::string& scratchBase);

struct PreviewSize {
    int width = 0;
    int height = 0;
};

// The largest size within width x height at the stage's aspect: the readable layout's stage (1920 x 1080 unless
// set), the classic script's 4:3.
PreviewSize PreviewSizeWithin(const ConversionOptions& options, int width, int height);

}  // namespace quorbel
