#pragma once
// The video-file component: reads FLV files tag by tag so that the tags of several sources can be appended to one
// output file, each source continuing in time after the previous one. The callers write the 13-byte file header.
#include <cstdint>
#include <cstdio>

namespace quorbel {

// Thrown by value when a source is not an FLV file.
struct CFLVParseNotFLVFileException {};

class CFLVParse {
public:
    // Reads the header of the first source (open for binary reading at its first byte; the caller owns it).
    explicit CFLVParse(std::FILE* firstSource);
    ~CFLVParse();
    CFLVParse(const CFLVParse&) = delete;
    CFLVParse& operator=(const CFLVParse&) = delete;

    // The following tags come from this source, placed in time after those of the previous source.
    void SetNextSourceFile(std::FILE* source);
    // Writes one complete metadata tag (tag and its previous-tag-size field) to the output.
    void WriteMetaTag(std::FILE* output);
    // Length of the next tag of the current source in its output form (tag, then its previous-tag-size field),
    // with `data` pointing at it; -1 when the source has no more tags.
    int ReadSingleTag(uint8_t*& data);
    // Frees the buffer of the last tag and sets the pointer to null.
    void ReleaseData(uint8_t*& data);

    // Start of the current source on the joined time line, in milliseconds (0 for the first source).
    int32_t SourceStartTime = 0;

private:
    struct State;
    State* state_;
};

// The 13 bytes every joined FLV file starts with: "FLV", version 1, audio and video, header size 9, a zero
// previous-tag size.
inline constexpr uint8_t kFlvFileHeader[13] = {0x46, 0x4C, 0x56, 0x01, 0x05, 0x00, 0x00,
                                              0x00, 0x09, 0x00, 0x00, 0x00, 0x00};

}  // namespace quorbel
