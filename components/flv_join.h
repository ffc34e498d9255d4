// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One FLV file made of the audio and video tags of several sources, each source continuing in time after the one
// before it (see CFLVParse): the tag copy of the download's join and of the local join.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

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
    // the file header and the metadata tag before its tags. A decoder set-up (the AVC or HEVC sequence header, the
    // AAC audio specific config) byte-identical to the last one written of its kind is left out: a decoder that
    // meets it again mid-stream, or a remux by stream copy, takes it for a new stream. BadData when the source is not
    // FLV (nothing written), CannotWrite with the C library's text of the error when the output refuses a byte.
    Outcome Append(std::FILE* source);
    // Append ends with Cancelled between two tags once the flag is raised.
    void StopWhen(const std::atomic<bool>* stop) { stop_ = stop; }
    // Where the last source accepted starts on the joined time line, in milliseconds.
    int32_t SourceStartMs() const;

    // For a source whose tags are read elsewhere, after Append took its first tags: the 11-byte header of its next
    // tag in output form; false when the tag is left out (as Append leaves it out).
    bool RebaseTagHeader(uint8_t* header);
    // Whether a tag of that type whose body starts so may be a decoder set-up (its whole body then decides).
    static bool MaySetUp(uint8_t type, const uint8_t* body, size_t bodySize);
    // Whether the set-up body repeats the last set-up of its kind; remembers it when it is a new one.
    bool RepeatsSetUp(uint8_t type, std::string_view body);
    // The last set-up written of each kind (empty: none yet).
    const std::string& LastVideoSetUp() const { return videoSetUp_; }
    const std::string& LastAudioSetUp() const { return audioSetUp_; }
    // Whether a source was accepted, so that the file header and metadata tag are written.
    bool Started() const { return parse_ != nullptr; }

  private:
    Outcome Write(const void* data, size_t size);

    // Whether the tag (output form) repeats the last set-up of its kind; remembers it when it is a new one.
    bool RepeatsSetUp(const uint8_t* tag, int length);

    OutputFile& output_;
    std::unique_ptr<CFLVParse> parse_;
    std::string videoSetUp_;
    std::string audioSetUp_;
    const std::atomic<bool>* stop_ = nullptr;
};

}  // namespace quorbel
