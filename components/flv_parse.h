// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The video-file component: reads FLV files tag by tag so that the tags of several sources can be appended to one
// output file, each source continuing in time after the previous one. The callers write the 13-byte file header.
//
// Only audio and video tags are handed out; script tags (the sources' own metadata, whose durations and keyframe
// tables would be wrong for the joined file) and tags of other kinds are left out. Each source's timestamps are
// rebased to start at SourceStartTime: the first audio or video tag of a source lands there. A source ends where
// its later stream ends, that is its last timestamp plus that stream's last frame spacing (1 ms when a stream has
// a single tag), so the next source starts one frame after the previous one's last frame.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace quorbel {

// Thrown by value when a source is not an FLV file.
struct CFLVParseNotFLVFileException {};

class CFLVParse {
  public:
    // Reads the header of the first source (open for binary reading at its first byte; the caller owns it).
    // Throws CFLVParseNotFLVFileException when it is not FLV.
    explicit CFLVParse(std::FILE* firstSource);
    ~CFLVParse();
    CFLVParse(const CFLVParse&) = delete;
    CFLVParse& operator=(const CFLVParse&) = delete;

    // The following tags come from this source, placed in time after those of the previous source. Throws
    // CFLVParseNotFLVFileException when it is not FLV; no tags are handed out until a source is accepted.
    void SetNextSourceFile(std::FILE* source);
    // Writes one complete metadata tag (tag and its previous-tag-size field) to the output: an onMetaData script
    // tag with hasAudio and hasVideo from the first source's header and the stream description (size, codecs,
    // rates) of the first source's own metadata.
    void WriteMetaTag(std::FILE* output);
    // Length of the next tag of the current source in its output form (tag, then its previous-tag-size field),
    // with `data` pointing at it; -1 when the source has no more tags. A truncated last tag ends the source.
    int ReadSingleTag(uint8_t*& data);
    // Frees the buffer of the last tag and sets the pointer to null.
    void ReleaseData(uint8_t*& data);
    // A tag of the current source read elsewhere (its 11-byte header, read after the source's earlier tags): the
    // header in its output form, as ReadSingleTag would hand it out; false when the tag is left out.
    bool RebaseTagHeader(uint8_t* header);
    // The metadata tag WriteMetaTag writes.
    std::vector<uint8_t> MetaTag() const;

    // Start of the current source on the joined time line, in milliseconds (0 for the first source).
    int32_t SourceStartTime = 0;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

enum class FlvCheck {
    NotFlv,  // the header is not an FLV header
    Whole,   // every tag is followed by a previous-tag-size field that gives its size, up to the end of the file
    Broken,  // a field that disagrees, a file that ends inside a tag, or not one audio or video tag
};

// Walks an FLV file (open for binary reading at its first byte) tag by tag without reading the tags' bodies, so a
// body spliced at the wrong byte, or cut off, shows before the file is joined. Leaves the position anywhere.
FlvCheck CheckFlvTags(std::FILE* file);

// The 13 bytes every joined FLV file starts with: "FLV", version 1, audio and video, header size 9, a zero
// previous-tag size.
inline constexpr uint8_t kFlvFileHeader[13] = {0x46, 0x4C, 0x56, 0x01, 0x05, 0x00, 0x00,
                                               0x00, 0x09, 0x00, 0x00, 0x00, 0x00};

}  // namespace quorbel
