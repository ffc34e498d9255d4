// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// FLV files for tests: built byte by byte, read back tag by tag, or made by ffmpeg when it is installed.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorbel::testing {

struct FlvTag {
    uint8_t type = 9;  // 8 audio, 9 video, 18 script
    uint32_t timestamp = 0;
    std::string body;
    bool operator==(const FlvTag&) const = default;
};

// A file header (with the given flags and data offset) followed by the tags and their previous-tag-size fields.
std::string FlvFile(const std::vector<FlvTag>& tags, uint8_t flags = 0x05, uint32_t dataOffset = 9);
// One tag and its previous-tag-size field.
std::string FlvTagBytes(const FlvTag& tag);
// An onMetaData script body (an ECMA array) with numeric fields, a nested object and a string.
std::string OnMetaDataBody(const std::vector<std::pair<std::string, double>>& numbers);

// Reads a whole FLV file back: the 9-byte header and its zero field, then each tag whose previous-tag-size field
// must match. On a fault, `error` says where.
std::vector<FlvTag> ReadFlvTags(std::string_view file, std::string& error);

struct FileCloser {
    void operator()(std::FILE* file) const {
        if (file)
            std::fclose(file);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A read-only stream over the bytes (kept alive by the caller).
FilePtr MemoryFile(const std::string& bytes);

// Runs a program with an argument vector; its exit status (-1 when it could not run), standard output and error
// collected into `output` when given.
int RunProgram(const std::vector<std::string>& argv, std::string* output = nullptr);
bool HaveProgram(const std::string& name);

// Makes a real FLV file of the given length with ffmpeg (H.264 and AAC, or the format's own codecs when those
// encoders are missing); false when ffmpeg is missing or fails.
bool MakeRealFlv(const std::string& path, double seconds, int pattern);

}  // namespace quorbel::testing
