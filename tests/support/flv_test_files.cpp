// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/flv_test_files.h"

#include <cstring>

#include "demo/demo_media.h"

namespace quorbel::testing {
namespace {

void PutBig(std::string& out, uint32_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
        out += static_cast<char>(value >> shift);
    }
}

// Reads count bytes from at as a big-endian number; the caller must check that they lie inside the
// view.
uint32_t Big(std::string_view bytes, size_t at, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    }
    return value;
}

// An AMF0 name: a 16-bit length, then the bytes, with no type marker.
void PutName(std::string& out, std::string_view name) {
    PutBig(out, static_cast<uint32_t>(name.size()), 2);
    out += name;
}

// AMF0 number marker 0, then the double's IEEE bits, high word first; memcpy takes the bits
// without breaking aliasing rules.
void PutNumber(std::string& out, double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    out += '\x00';
    PutBig(out, static_cast<uint32_t>(bits >> 32), 4);
    PutBig(out, static_cast<uint32_t>(bits), 4);
}

}  // namespace

// The 11-byte header holds the type, the 24-bit body size, the low 24 timestamp bits, then the top
// 8 bits as the extended byte and a zero stream id. The trailing word is 11 plus the body size, so
// a 100-byte body ends with 111.
std::string FlvTagBytes(const FlvTag& tag) {
    std::string out;
    out += static_cast<char>(tag.type);
    PutBig(out, static_cast<uint32_t>(tag.body.size()), 3);
    PutBig(out, tag.timestamp & 0xFFFFFF, 3);
    out += static_cast<char>(tag.timestamp >> 24);
    PutBig(out, 0, 3);
    out += tag.body;
    PutBig(out, static_cast<uint32_t>(11 + tag.body.size()), 4);
    return out;
}

// The header is "FLV", version 1, the flags and a data offset. Bytes past the usual 9 are padded
// with zeros, and the first previous-tag size is 0.
std::string FlvFile(const std::vector<FlvTag>& tags, uint8_t flags, uint32_t dataOffset) {
    std::string out = "FLV\x01";
    out += static_cast<char>(flags);
    PutBig(out, dataOffset, 4);
    out.append(dataOffset > 9 ? dataOffset - 9 : 0, '\0');
    PutBig(out, 0, 4);
    for (const FlvTag& tag : tags) {
        out += FlvTagBytes(tag);
    }
    return out;
}

// An AMF0 onMetaData script body: an ECMA array counting the given numbers plus encoder, keyframes
// and stereo. Two numbers, for example, give a count of 5. keyframes is an object holding a strict
// array of two times, and each object ends with an empty name and marker 9.
std::string OnMetaDataBody(const std::vector<std::pair<std::string, double>>& numbers) {
    std::string out = "\x02";
    PutName(out, "onMetaData");
    out += '\x08';
    PutBig(out, static_cast<uint32_t>(numbers.size() + 3), 4);
    PutName(out, "encoder");
    out += '\x02';
    PutName(out, "some encoder");
    PutName(out, "keyframes");
    out += '\x03';
    PutName(out, "times");
    out += '\x0A';
    PutBig(out, 2, 4);
    PutNumber(out, 0);
    PutNumber(out, 2);
    PutBig(out, 0, 2);
    out += '\x09';
    for (const auto& [name, value] : numbers) {
        PutName(out, name);
        PutNumber(out, value);
    }
    PutName(out, "stereo");
    out += std::string("\x01\x01", 2);
    PutBig(out, 0, 2);
    out += '\x09';
    return out;
}

std::vector<FlvTag> ReadFlvTags(std::string_view file, std::string& error) {
    std::vector<FlvTag> tags;
    error.clear();
    // Only a 13-byte header with data offset 9 and a zero first previous-tag size is accepted; the
    // version and flags bytes are not checked.
    if (file.size() < 13 || file.substr(0, 3) != "FLV" || Big(file, 5, 4) != 9 || Big(file, 9, 4) != 0) {
        error = "bad file header";
        return tags;
    }
    size_t at = 13;
    while (at < file.size()) {
        // A tag needs at least its 11-byte header and 4-byte trailer.
        if (file.size() - at < 15) {
            error = "short tag at " + std::to_string(at);
            return tags;
        }
        FlvTag tag;
        tag.type = static_cast<uint8_t>(file[at]);
        const uint32_t size = Big(file, at + 1, 3);
        tag.timestamp = Big(file, at + 4, 3) | uint32_t{static_cast<uint8_t>(file[at + 7])} << 24;
        if (Big(file, at + 8, 3) != 0) {
            error = "stream id not 0 at " + std::to_string(at);
            return tags;
        }
        // at is below the file size here, so the subtraction cannot wrap.
        if (file.size() - at < 15 + size) {
            error = "tag body beyond the file at " + std::to_string(at);
            return tags;
        }
        tag.body = std::string(file.substr(at + 11, size));
        // Each tag must be followed by its own size, 11 plus the body.
        if (Big(file, at + 11 + size, 4) != 11 + size) {
            error = "wrong previous-tag size after the tag at " + std::to_string(at);
            return tags;
        }
        tags.push_back(std::move(tag));
        at += 15 + size;
    }
    // On an error the tags read so far are still returned; error stays empty only when the whole
    // file parsed.
    return tags;
}

FilePtr MemoryFile(const std::string& bytes) {
    // fmemopen refuses a zero size; an empty file is a one-byte buffer read as empty.
    if (bytes.empty()) {
        return FilePtr(fmemopen(nullptr, 1, "w+b"));
    }
    // fmemopen takes a non-const pointer, but the file is opened read-only; bytes must outlive the
    // returned file.
    return FilePtr(fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb"));
}

int RunProgram(const std::vector<std::string>& argv, std::string* output) {
    return demo::RunProgram(argv, output);
}

bool HaveProgram(const std::string& name) {
    // The shell's command -v exits 0 only when the program is found.
    return RunProgram({"sh", "-c", "command -v " + name}) == 0;
}

bool MakeRealFlv(const std::string& path, double seconds, int pattern) {
    const std::string length = std::to_string(seconds);
    const std::string video = "testsrc=size=320x240:rate=25:duration=" + length;
    // Each pattern shifts the tone by 110 Hz, so pattern 1 gives 550 Hz and different patterns
    // give different audio.
    const std::string audio = "sine=frequency=" + std::to_string(440 + 110 * pattern) + ":duration=" + length;
    const std::vector<std::string> common = {"ffmpeg", "-v",  "error", "-y",    "-f", "lavfi",
                                             "-i",     video, "-f",    "lavfi", "-i", audio};
    // H.264 with AAC is tried first, then the older flv1 with ADPCM; the first run that exits 0
    // decides.
    for (const std::vector<std::string>& codecs :
         {std::vector<std::string>{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"},
          std::vector<std::string>{"-c:v", "flv1", "-c:a", "adpcm_swf", "-ar", "22050"}}) {
        std::vector<std::string> argv = common;
        argv.insert(argv.end(), codecs.begin(), codecs.end());
        argv.push_back("-f");
        argv.push_back("flv");
        argv.push_back(path);
        if (RunProgram(argv) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace quorbel::testing
