// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Joining downloaded video segments into the target file: tag by tag when they are FLV, else a byte copy (one
// segment) or the re-encoding script (several).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "net/transfer_listeners.h"
#include "platform/file_owners.h"
#include "platform/outcome.h"
#include "platform/output_file.h"

namespace quorbel {

using SegmentFile = UniqueFile;

// Joins the segment files into the target, which is empty, and commits it; a target not committed is removed. Every
// segment is checked first: an FLV one tag by tag (CheckFlvTags), any other must be a video libavformat opens;
// BadData when one is neither, before anything is joined or started. The segment files are opened one at a time.
// When a segment is not FLV: with one segment the target becomes a byte copy of it (progress 80), with several the
// target keeps what was joined so far and the re-encoding script turns the segment files into the target path with
// the extension "mpg". CannotWrite ("cannot write PATH: REASON") when a segment cannot be read or the target cannot
// be written, also when it reaches the disk's limit.
Outcome JoinSegments(TransferProgress& reporting, OutputFile target, const std::vector<std::string>& segmentPaths);

// The target path with its extension replaced by "mpg" (up to and including its last "." followed by "mpg").
std::string ReencodedPath(const std::string& targetPath);

}  // namespace quorbel
