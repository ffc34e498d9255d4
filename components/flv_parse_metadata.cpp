// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/flv_parse_metadata.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace quorbel::flv {
namespace {

// The AMF0 type markers: the byte in front of every value, which decides how many payload bytes
// follow and in what form.
enum Amf0 : uint8_t {
    kNumber = 0x00,
    kBoolean = 0x01,
    kString = 0x02,
    kObject = 0x03,
    kNull = 0x05,
    kUndefined = 0x06,
    kReference = 0x07,
    kEcmaArray = 0x08,
    kObjectEnd = 0x09,
    kStrictArray = 0x0A,
    kDate = 0x0B,
    kLongString = 0x0C,
    kUnsupported = 0x0D,
    kXmlDocument = 0x0F,
    kTypedObject = 0x10,
};

// The onMetaData properties StreamDescription keeps, matched by exact, case-sensitive name; every
// other property is stepped over.
constexpr std::array<std::string_view, 10> kStreamFields = {
    "width",        "height",        "framerate",       "videocodecid",    "videodatarate",
    "audiocodecid", "audiodatarate", "audiosamplerate", "audiosamplesize", "stereo",
};

// A bounds-checked reader over an AMF0 body; every read past the end fails and leaves the reader failed.
class Reader {
  public:
    // The reader neither copies nor owns the bytes, so they must outlive it.
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool Ok() const { return ok_; }
    size_t Position() const { return pos_; }
    bool AtEnd() const { return pos_ >= size_; }

    // Comparing with size_ - pos_ rather than pos_ + count cannot wrap, since pos_ never passes
    // size_. Once failed, every later read fails too.
    bool Skip(size_t count) {
        if (!ok_ || count > size_ - pos_) {
            ok_ = false;
            return false;
        }
        pos_ += count;
        return true;
    }
    // Big-endian, up to four bytes: 0x01 0x02 read as two bytes gives 258. A failed read returns 0
    // and leaves the position where it was.
    uint32_t Unsigned(int bytes) {
        if (!ok_ || static_cast<size_t>(bytes) > size_ - pos_) {
            ok_ = false;
            return 0;
        }
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            value = value << 8 | data_[pos_++];
        }
        return value;
    }
    std::string Bytes(size_t count) {
        const size_t start = pos_;
        if (!Skip(count)) {
            return {};
        }
        return std::string(reinterpret_cast<const char*>(data_ + start), count);
    }
    // A 2-byte length, then that many bytes. If the length cannot be read, the reader has already
    // failed, so Skip(0) fails too and the result is empty.
    std::string ShortString() { return Bytes(Unsigned(2)); }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Nesting deeper than this in a metadata body is a broken or hostile file, never a real one.
constexpr int kMaxDepth = 16;

bool SkipValue(Reader& in, int depth);

// Name/value pairs up to the empty name followed by the object-end marker.
bool SkipProperties(Reader& in, int depth) {
    // A truncated name length reads as 0 and lands in the end check. The marker read there also
    // fails and gives 0, so a cut-off body returns false rather than a false end.
    while (in.Ok()) {
        const uint32_t nameLength = in.Unsigned(2);
        if (nameLength == 0) {
            return in.Unsigned(1) == kObjectEnd && in.Ok();
        }
        if (!in.Skip(nameLength) || !SkipValue(in, depth)) {
            return false;
        }
    }
    return false;
}

// Steps over one value, marker first, without keeping it. It returns false on an unknown marker,
// on data that ends inside the value, or when containers nest deeper than kMaxDepth; each object,
// array and typed object adds one level.
bool SkipValue(Reader& in, int depth) {
    if (depth > kMaxDepth) {
        return false;
    }
    const uint32_t marker = in.Unsigned(1);
    if (!in.Ok()) {
        return false;
    }
    switch (marker) {
        // Fixed payloads: a number is an 8-byte double, a boolean one byte, a reference a 2-byte
        // index, and a date a double plus a 2-byte time zone.
        case kNumber:
            return in.Skip(8);
        case kBoolean:
            return in.Skip(1);
        case kString:
            return in.Skip(in.Unsigned(2));
        case kObject:
            return SkipProperties(in, depth + 1);
        case kNull:
        case kUndefined:
        case kUnsupported:
            return true;
        case kReference:
            return in.Skip(2);
        case kEcmaArray:
            // The count is advisory; the array ends at the object-end marker.
            return in.Skip(4) && SkipProperties(in, depth + 1);
        case kStrictArray: {
            const uint32_t count = in.Unsigned(4);
            // Every value takes at least one byte, so a lying count runs out of data instead of looping on.
            for (uint32_t i = 0; i < count && in.Ok(); ++i) {
                if (!SkipValue(in, depth + 1)) {
                    return false;
                }
            }
            return in.Ok();
        }
        case kDate:
            return in.Skip(10);
        case kLongString:
        case kXmlDocument:
            return in.Skip(in.Unsigned(4));
        case kTypedObject:
            return in.Skip(in.Unsigned(2)) && SkipProperties(in, depth + 1);
        default:
            return false;
    }
}

bool IsStreamField(std::string_view name) {
    return std::find(kStreamFields.begin(), kStreamFields.end(), name) != kStreamFields.end();
}

// Writes the low `bytes` bytes of value big-endian: 0x012345 with 3 gives 01 23 45. Higher bytes
// are dropped.
void PutUnsigned(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

// A property name: 2-byte length and the bytes, with no type marker in front.
void PutName(std::vector<uint8_t>& out, std::string_view name) {
    PutUnsigned(out, static_cast<uint32_t>(name.size()), 2);
    out.insert(out.end(), name.begin(), name.end());
}

std::string BooleanValue(bool value) {
    return std::string{static_cast<char>(kBoolean), static_cast<char>(value)};
}

}  // namespace

// The body must start with the string "onMetaData" and then an ECMA array or an object, or no
// fields come back. Properties are read until the empty name that ends the container, or until the
// first fault.
std::vector<MetaField> StreamDescription(const uint8_t* body, size_t size) {
    std::vector<MetaField> fields;
    Reader in(body, size);
    if (in.Unsigned(1) != kString || in.ShortString() != "onMetaData" || !in.Ok()) {
        return fields;
    }
    const uint32_t container = in.Unsigned(1);
    if (container == kEcmaArray) {
        // The entry count is not trusted; the empty name ends the loop.
        in.Skip(4);
    } else if (container != kObject) {
        return fields;
    }
    while (in.Ok()) {
        const std::string name = in.ShortString();
        if (!in.Ok() || name.empty()) {
            break;
        }
        const size_t valueStart = in.Position();
        const uint32_t marker = in.Unsigned(1);
        if (!in.Ok()) {
            break;
        }
        // Only plain numbers and booleans are kept: those are what the stream description consists of.
        if ((marker == kNumber || marker == kBoolean) && IsStreamField(name)) {
            // The value is kept as encoded, marker plus payload. The first occurrence of a name
            // wins, and a payload cut off by the end of the body is not kept.
            const std::string value = in.Bytes(marker == kNumber ? 8 : 1);
            const bool repeated =
                std::any_of(fields.begin(), fields.end(), [&](const MetaField& field) { return field.name == name; });
            if (in.Ok() && !repeated) {
                fields.push_back({name, std::string(1, static_cast<char>(marker)) + value});
            }
            continue;
        }
        // Any other value is stepped over by a second reader that starts at its marker, which `in`
        // has already read. So `in` moves one byte less than rest consumed: a skipped number
        // leaves rest at 9 and moves `in` by 8.
        Reader rest(body + valueStart, size - valueStart);
        if (!SkipValue(rest, 1)) {
            break;
        }
        in.Skip(rest.Position() - 1);
    }
    return fields;
}

// With no fields the body is 45 bytes: marker and name 13, array marker and count 5, each boolean
// property 12, end 3. The tag is then 60 bytes, with a previous-tag size of 56.
std::vector<uint8_t> BuildMetaTag(bool hasAudio, bool hasVideo, const std::vector<MetaField>& fields) {
    std::vector<uint8_t> body;
    body.push_back(kString);
    PutName(body, "onMetaData");
    body.push_back(kEcmaArray);
    PutUnsigned(body, static_cast<uint32_t>(fields.size() + 2), 4);
    PutName(body, "hasAudio");
    const std::string audio = BooleanValue(hasAudio);
    body.insert(body.end(), audio.begin(), audio.end());
    PutName(body, "hasVideo");
    const std::string video = BooleanValue(hasVideo);
    body.insert(body.end(), video.begin(), video.end());
    for (const MetaField& field : fields) {
        PutName(body, field.name);
        body.insert(body.end(), field.value.begin(), field.value.end());
    }
    PutUnsigned(body, 0, 2);
    body.push_back(kObjectEnd);

    // The FLV tag layout: type, 3-byte body size, 3-byte timestamp and its extension byte, 3-byte
    // stream id, the body, then the tag's whole size.
    std::vector<uint8_t> tag;
    tag.reserve(11 + body.size() + 4);
    tag.push_back(18);  // script data
    PutUnsigned(tag, static_cast<uint32_t>(body.size()), 3);
    PutUnsigned(tag, 0, 4);  // timestamp and its extension
    PutUnsigned(tag, 0, 3);  // stream id
    tag.insert(tag.end(), body.begin(), body.end());
    PutUnsigned(tag, static_cast<uint32_t>(11 + body.size()), 4);
    return tag;
}

}  // namespace quorbel::flv
