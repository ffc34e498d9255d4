// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/flv_parse.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "components/flv_parse_metadata.h"

namespace quorbel {
namespace {

constexpr size_t kTagHeaderSize = 11;
constexpr size_t kPreviousTagSizeField = 4;
constexpr uint8_t kAudioTag = 8;
constexpr uint8_t kVideoTag = 9;
constexpr uint8_t kScriptTag = 18;
// The usual size of the read-ahead window. It grows for a larger tag, doubling at most per read, so a lying tag
// length costs no more than twice the data that is really there.
constexpr size_t kReadAhead = 256 << 10;

// Bytes from the current position to the end of the file; -1 when the stream cannot tell (a pipe).
int64_t RemainingBytes(std::FILE* file) {
    const long position = std::ftell(file);
    if (position < 0) {
        return -1;
    }
    struct stat info {};
    const int descriptor = fileno(file);
    if (descriptor >= 0 && fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode)) {
        return std::max<int64_t>(0, info.st_size - position);
    }
    if (std::fseek(file, 0, SEEK_END) != 0) {
        return -1;
    }
    const long end = std::ftell(file);
    if (std::fseek(file, position, SEEK_SET) != 0 || end < position) {
        return -1;
    }
    return end - position;
}

uint32_t Big(const uint8_t* bytes, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

void PutBig(uint8_t* bytes, uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        bytes[i] = static_cast<uint8_t>(value);
        value >>= 8;
    }
}

// The time line of one stream of the current source.
struct StreamClock {
    bool seen = false;
    uint32_t last = 0;     // the latest timestamp so far
    uint32_t spacing = 0;  // the last positive step between two of its timestamps
};

}  // namespace

struct CFLVParse::State {
    std::FILE* source = nullptr;
    bool ended = true;
    // Bytes of the source not yet taken from the window (those in it included); -1 unknown.
    int64_t remaining = -1;

    bool hasAudio = false;
    bool hasVideo = false;
    std::vector<flv::MetaField> description;

    // The source is read in large pieces into this window; a tag is handed out in place, its header and its
    // previous-tag-size field rewritten, so a tag's bytes are copied once on their way through.
    std::vector<uint8_t> window;
    size_t begin = 0;  // the first byte not yet taken
    size_t end = 0;    // the end of what has been read
    bool sourceDry = false;

    int64_t start = 0;  // SourceStartTime without the 32-bit limit
    bool firstSeen = false;
    uint32_t firstTimestamp = 0;
    StreamClock audio, video;

    size_t Buffered() const { return end - begin; }

    // Makes at least `count` bytes available from `begin`; false when the source ends first. The window grows
    // beyond its usual size only as far as data has really arrived (a size read from the file is never trusted).
    bool Ensure(size_t count) {
        while (Buffered() < count) {
            if (sourceDry) {
                return false;
            }
            if (begin > 0 && (end == window.size() || window.size() - begin < count)) {
                std::memmove(window.data(), window.data() + begin, Buffered());
                end -= begin;
                begin = 0;
            }
            if (end == window.size()) {
                size_t size = std::min(std::max(window.size() * 2, kReadAhead), std::max(count, kReadAhead));
                if (remaining >= 0) {
                    // A small file gets a window of its own size.
                    size = std::min<uint64_t>(size, begin + static_cast<uint64_t>(remaining) + kPreviousTagSizeField);
                }
                window.resize(std::max(size, count + begin));
            }
            const size_t got = std::fread(window.data() + end, 1, window.size() - end, source);
            end += got;
            if (got == 0) {
                sourceDry = true;
            }
        }
        return true;
    }

    void Take(size_t count) {
        begin += count;
        if (remaining >= 0) {
            remaining -= static_cast<int64_t>(count);
        }
    }

    bool Skip(uint64_t count) {
        if (remaining >= 0 && static_cast<uint64_t>(remaining) < count) {
            return false;
        }
        while (count > 0) {
            const size_t step = static_cast<size_t>(std::min<uint64_t>(count, kReadAhead));
            if (!Ensure(step)) {
                return false;
            }
            Take(step);
            count -= step;
        }
        return true;
    }

    // Checks the file header and moves to the first tag; false when the source is not FLV.
    bool OpenSource(std::FILE* file, bool& audioFlag, bool& videoFlag) {
        source = file;
        ended = true;
        begin = end = 0;
        sourceDry = false;
        firstSeen = false;
        audio = {};
        video = {};
        remaining = file ? RemainingBytes(file) : 0;
        if (!file || !Ensure(9)) {
            source = nullptr;
            return false;
        }
        const uint8_t* header = window.data() + begin;
        const uint32_t dataOffset = Big(header + 5, 4);
        if (header[0] != 'F' || header[1] != 'L' || header[2] != 'V' || header[3] != 1 || dataOffset < 9) {
            source = nullptr;
            return false;
        }
        audioFlag = (header[4] & 0x04) != 0;
        videoFlag = (header[4] & 0x01) != 0;
        Take(9);
        // A header that points past the end is a valid file with no tags.
        ended = !Skip(uint64_t{dataOffset} - 9 + kPreviousTagSizeField);
        return true;
    }

    // The next tag, whatever its kind, at `begin` with room for its previous-tag-size field after it; not taken
    // yet. A tag that does not fit in what is left of the file ends the source.
    bool PeekTag(size_t& bodySize) {
        if (ended || !Ensure(kTagHeaderSize)) {
            ended = true;
            return false;
        }
        bodySize = Big(window.data() + begin + 1, 3);
        const size_t whole = kTagHeaderSize + bodySize;
        if ((remaining >= 0 && static_cast<uint64_t>(remaining) < whole) || !Ensure(whole)) {
            ended = true;
            return false;
        }
        // The source's own previous-tag-size field is rewritten; a last tag without it is still whole.
        if (!Ensure(whole + kPreviousTagSizeField)) {
            if (window.size() - begin < whole + kPreviousTagSizeField) {
                window.resize(begin + whole + kPreviousTagSizeField);
            }
        }
        return true;
    }

    // Takes the tag PeekTag found, with its previous-tag-size field when the source has one.
    void TakeTag(size_t bodySize) {
        const size_t whole = kTagHeaderSize + bodySize;
        const size_t withField = std::min(whole + kPreviousTagSizeField, Buffered());
        Take(withField);
        if (withField < whole + kPreviousTagSizeField) {
            ended = true;
        }
    }

    // The output timestamp of an audio or video tag, and the source's clocks moved on by it.
    uint32_t Rebase(uint8_t type, uint32_t timestamp) {
        if (!firstSeen) {
            firstSeen = true;
            firstTimestamp = timestamp;
        }
        StreamClock& clock = type == kAudioTag ? audio : video;
        if (clock.seen && timestamp > clock.last) {
            clock.spacing = timestamp - clock.last;
        }
        if (!clock.seen || timestamp > clock.last) {
            clock.last = timestamp;
        }
        clock.seen = true;
        const int64_t relative = std::max<int64_t>(0, int64_t{timestamp} - firstTimestamp);
        return static_cast<uint32_t>(start + relative);
    }

    // How long the current source lasts on the joined time line: up to one frame after its later stream's last
    // frame.
    int64_t SourceLength() const {
        int64_t length = 0;
        for (const StreamClock* clock : {&audio, &video}) {
            if (clock->seen) {
                const int64_t last = std::max<int64_t>(0, int64_t{clock->last} - firstTimestamp);
                length = std::max(length, last + (clock->spacing > 0 ? clock->spacing : 1));
            }
        }
        return length;
    }
};

CFLVParse::CFLVParse(std::FILE* firstSource) : state_(std::make_unique<State>()) {
    State& s = *state_;
    if (!s.OpenSource(firstSource, s.hasAudio, s.hasVideo)) {
        throw CFLVParseNotFLVFileException{};
    }
    // The first source's own metadata describes the streams of the joined file; it is read here, before any tag
    // is handed out, because the metadata tag is written first.
    size_t bodySize = 0;
    if (s.PeekTag(bodySize) && (s.window[s.begin] & 0x1F) == kScriptTag) {
        s.description = flv::StreamDescription(s.window.data() + s.begin + kTagHeaderSize, bodySize);
        s.TakeTag(bodySize);
    }
}

CFLVParse::~CFLVParse() = default;

void CFLVParse::SetNextSourceFile(std::FILE* source) {
    State& s = *state_;
    s.start += s.SourceLength();
    SourceStartTime = static_cast<int32_t>(std::min<int64_t>(s.start, INT32_MAX));
    bool audio = false;
    bool video = false;
    if (!s.OpenSource(source, audio, video)) {
        throw CFLVParseNotFLVFileException{};
    }
}

void CFLVParse::WriteMetaTag(std::FILE* output) {
    const std::vector<uint8_t> tag = MetaTag();
    std::fwrite(tag.data(), 1, tag.size(), output);
}

std::vector<uint8_t> CFLVParse::MetaTag() const {
    const State& s = *state_;
    return flv::BuildMetaTag(s.hasAudio, s.hasVideo, s.description);
}

int CFLVParse::ReadSingleTag(uint8_t*& data) {
    State& s = *state_;
    for (;;) {
        size_t bodySize = 0;
        if (!s.PeekTag(bodySize)) {
            data = nullptr;
            return -1;
        }
        uint8_t* tag = s.window.data() + s.begin;
        s.TakeTag(bodySize);
        if (!RebaseTagHeader(tag)) {
            continue;
        }
        const size_t length = kTagHeaderSize + bodySize;
        PutBig(tag + length, static_cast<uint32_t>(length), 4);
        data = tag;
        return static_cast<int>(length + kPreviousTagSizeField);
    }
}

void CFLVParse::ReleaseData(uint8_t*& data) {
    data = nullptr;
}

bool CFLVParse::RebaseTagHeader(uint8_t* header) {
    const uint8_t type = header[0] & 0x1F;
    // Encrypted tags (filter bit) and script tags are left out: the joined file carries its own metadata.
    if ((header[0] & 0x20) != 0 || (type != kAudioTag && type != kVideoTag)) {
        return false;
    }
    const uint32_t timestamp = Big(header + 4, 3) | uint32_t{header[7]} << 24;
    const uint32_t rebased = state_->Rebase(type, timestamp);
    header[0] = type;
    PutBig(header + 4, rebased & 0xFFFFFF, 3);
    header[7] = static_cast<uint8_t>(rebased >> 24);
    PutBig(header + 8, 0, 3);
    return true;
}

FlvCheck CheckFlvTags(std::FILE* file) {
    uint8_t header[9];
    if (std::fread(header, 1, sizeof header, file) != sizeof header || header[0] != 'F' || header[1] != 'L' ||
        header[2] != 'V' || header[3] != 1 || Big(header + 5, 4) < 9) {
        return FlvCheck::NotFlv;
    }
    const off_t firstTag = static_cast<off_t>(Big(header + 5, 4)) + static_cast<off_t>(kPreviousTagSizeField);
    if (fseeko(file, firstTag, SEEK_SET) != 0) {
        return FlvCheck::Broken;
    }
    bool media = false;
    for (;;) {
        uint8_t tag[kTagHeaderSize];
        const size_t got = std::fread(tag, 1, sizeof tag, file);
        if (got == 0 && std::feof(file)) {
            return media ? FlvCheck::Whole : FlvCheck::Broken;
        }
        if (got != sizeof tag) {
            return FlvCheck::Broken;
        }
        const uint32_t bodySize = Big(tag + 1, 3);
        const uint8_t type = tag[0] & 0x1F;
        media = media || type == kAudioTag || type == kVideoTag;
        uint8_t field[kPreviousTagSizeField];
        if (fseeko(file, static_cast<off_t>(bodySize), SEEK_CUR) != 0 ||
            std::fread(field, 1, sizeof field, file) != sizeof field || Big(field, 4) != kTagHeaderSize + bodySize) {
            return FlvCheck::Broken;
        }
    }
}

}  // namespace quorbel
