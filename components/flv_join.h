// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One FLV file made of the audio and video tags of several sources, each source continuing in time after the one
// before it (see CFLVParse): the tag copy of the download's join and of the local join.
#include <cstdint>
#include <cstdio>
#include <memory>

#include "platform/outcome.h"
#include "platform/output_file.h"

namespace quorbel {

class CFLVParse;

class FlvJoiner {
  public:
    // Writes to output, empty; the caller keeps it and commits it.
    explicit FlvJoiner(OutputFile& output);
    ~FlvJoiner();
    FlvJoiner(const FlvJoiner&) = delete;
    FlvJoiner& operator=(const FlvJoiner&) = delete;

    // Appends the tags of the source (open for binary reading at its first byte); the first source accepted brings
    // the file header and the metadata tag before its tags. BadData when the source is not FLV (nothing written),
    // CannotWrite with the C library's text of the error when the output refuses a byte.
    Outcome Append(std::FILE* source);
    // Where the last source accepted starts on the joined time line, in milliseconds.
    int32_t SourceStartMs() const;

  private:
    Outcome Write(const void* data, size_t size);

    OutputFile& output_;
    std::unique_ptr<CFLVParse> parse_;
};

}  // namespace quorbel
