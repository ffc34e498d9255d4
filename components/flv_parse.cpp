#include "components/flv_parse.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "components/flv_parse_metadata.h"

namespace quorbel {
namespace {

constexpr size_t kTagHeaderSize = 11;
constexpr size_t kPreviousTagSizeField = 4;
constexpr uint8_t kAudioTag = 8;
constexpr uint8_t kVideoTag = 9;
constexpr uint8_t kScriptTag = 18;
// Without a known file size (a pipe), a tag body is read in steps that start at this size and grow with what has
// arrived, so a lying length costs no more than a small multiple of the data that is really there.
constexpr size_t kUnknownSizeStep = 64 << 10;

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
    int64_t remaining = -1;  // bytes left in the source; -1 unknown

    bool hasAudio = false;
    bool hasVideo = false;
    std::vector<flv::MetaField> description;

    std::vector<uint8_t> buffer;  // the tag handed out last, reused for the next one
    bool pending = false;         // the buffer holds a tag read ahead but not yet handed out
    size_t pendingBody = 0;

    int64_t start = 0;  // SourceStartTime without the 32-bit limit
    bool firstSeen = false;
    uint32_t firstTimestamp = 0;
    StreamClock audio, video;

    bool Read(void* into, size_t count) {
        if (remaining >= 0 && static_cast<uint64_t>(remaining) < count) {
            return false;
        }
        const size_t got = std::fread(into, 1, count, source);
        if (remaining >= 0) {
            remaining -= static_cast<int64_t>(got);
        }
        return got == count;
    }

    bool Skip(uint64_t count) {
        if (remaining >= 0 && static_cast<uint64_t>(remaining) < count) {
            return false;
        }
        uint8_t scrap[4096];
        while (count > 0) {
            const size_t step = static_cast<size_t>(std::min<uint64_t>(count, sizeof scrap));
            if (!Read(scrap, step)) {
                return false;
            }
            count -= step;
        }
        return true;
    }

    // Checks the file header and moves to the first tag; false when the source is not FLV.
    bool OpenSource(std::FILE* file, bool& audioFlag, bool& videoFlag) {
        source = file;
        ended = true;
        pending = false;
        firstSeen = false;
        audio = {};
        video = {};
        remaining = file ? RemainingBytes(file) : 0;
        uint8_t header[9];
        if (!file || !Read(header, sizeof header)) {
            source = nullptr;
            return false;
        }
        const uint32_t dataOffset = Big(header + 5, 4);
        if (header[0] != 'F' || header[1] != 'L' || header[2] != 'V' || header[3] != 1 || dataOffset < 9) {
            source = nullptr;
            return false;
        }
        audioFlag = (header[4] & 0x04) != 0;
        videoFlag = (header[4] & 0x01) != 0;
        // A header that points past the end is a valid file with no tags.
        ended = !Skip(uint64_t{dataOffset} - 9 + kPreviousTagSizeField);
        return true;
    }

    // Reads the next tag, whatever its kind, into the buffer (leaving room for the previous-tag-size field). A tag
    // that does not fit in what is left of the file ends the source.
    bool ReadRawTag(size_t& bodySize) {
        if (ended) {
            return false;
        }
        uint8_t header[kTagHeaderSize];
        if (!Read(header, sizeof header)) {
            ended = true;
            return false;
        }
        bodySize = Big(header + 1, 3);
        if (remaining >= 0) {
            if (static_cast<uint64_t>(remaining) < bodySize) {
                ended = true;
                return false;
            }
            buffer.resize(kTagHeaderSize + bodySize + kPreviousTagSizeField);
            if (!Read(buffer.data() + kTagHeaderSize, bodySize)) {
                ended = true;
                return false;
            }
        } else {
            buffer.resize(kTagHeaderSize);
            for (size_t have = 0; have < bodySize;) {
                const size_t step = std::min(bodySize - have, std::max(have, kUnknownSizeStep));
                buffer.resize(kTagHeaderSize + have + step);
                if (!Read(buffer.data() + kTagHeaderSize + have, step)) {
                    ended = true;
                    return false;
                }
                have += step;
            }
            buffer.resize(kTagHeaderSize + bodySize + kPreviousTagSizeField);
        }
        std::copy(header, header + kTagHeaderSize, buffer.begin());
        // The source's own previous-tag-size field is rewritten; a last tag without it is still whole.
        uint8_t field[kPreviousTagSizeField];
        if (!Read(field, sizeof field)) {
            ended = true;
        }
        return true;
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
    if (s.ReadRawTag(bodySize)) {
        if ((s.buffer[0] & 0x1F) == kScriptTag) {
            s.description = flv::StreamDescription(s.buffer.data() + kTagHeaderSize, bodySize);
        } else {
            s.pending = true;
            s.pendingBody = bodySize;
        }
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
    const State& s = *state_;
    const std::vector<uint8_t> tag = flv::BuildMetaTag(s.hasAudio, s.hasVideo, s.description);
    std::fwrite(tag.data(), 1, tag.size(), output);
}

int CFLVParse::ReadSingleTag(uint8_t*& data) {
    State& s = *state_;
    for (;;) {
        size_t bodySize = 0;
        if (s.pending) {
            s.pending = false;
            bodySize = s.pendingBody;
        } else if (!s.ReadRawTag(bodySize)) {
            data = nullptr;
            return -1;
        }
        uint8_t* tag = s.buffer.data();
        const uint8_t type = tag[0] & 0x1F;
        // Encrypted tags (filter bit) and script tags are left out: the joined file carries its own metadata.
        if ((tag[0] & 0x20) != 0 || (type != kAudioTag && type != kVideoTag)) {
            continue;
        }
        const uint32_t timestamp = Big(tag + 4, 3) | uint32_t{tag[7]} << 24;
        const uint32_t rebased = s.Rebase(type, timestamp);
        tag[0] = type;
        PutBig(tag + 4, rebased & 0xFFFFFF, 3);
        tag[7] = static_cast<uint8_t>(rebased >> 24);
        PutBig(tag + 8, 0, 3);
        const size_t length = kTagHeaderSize + bodySize;
        PutBig(tag + length, static_cast<uint32_t>(length), 4);
        data = tag;
        return static_cast<int>(length + kPreviousTagSizeField);
    }
}

void CFLVParse::ReleaseData(uint8_t*& data) {
    data = nullptr;
}

}  // namespace quorbel
