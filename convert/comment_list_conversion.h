// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Converting a loaded, time-sorted comment list into a subtitle file.
#include <string>

#include "convert/comment_record.h"
#include "convert/conversion_options.h"
#include "platform/outcome.h"

namespace quorbel {

// Writes basePath + ".ssa" from the list (which gains the continuations of cut comments, and loses what the
// filters of options.layout leave out). CannotWrite when the file cannot be created or written, Failed when a filter
// file cannot be used, Cancelled (message kConversionCancelled) when the thread's cancel flag stopped it (no file is
// left then); the message is the reason ("Permission denied").
Outcome ConvertCommentList(CommentList& list, const std::string& basePath, const ConversionOptions& options);

}  // namespace quorbel
