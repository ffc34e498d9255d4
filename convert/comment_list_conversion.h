#pragma once
// Converting a loaded, time-sorted comment list into a subtitle file.
#include <string>

#include "convert/comment_record.h"
#include "convert/conversion_options.h"

namespace quorbel {

// Writes basePath + ".ssa" from the list (which gains the continuations of cut comments, and loses what the
// filters of options.layout leave out). 0 on success, -1 when the file cannot be created or written or a filter
// file cannot be used, or when the thread's cancel flag stopped it (no file is left then); the reason ("Permission
// denied", kConversionCancelled) goes to *failure when given.
int ConvertCommentList(CommentList& list, const std::string& basePath, const ConversionOptions& options,
                       std::string* failure = nullptr);

}  // namespace quorbel
