// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/flv_in_place.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "components/flv_join.h"
#include "components/flv_parse.h"
#include "platform/file_write.h"

namespace quorbel {
namespace {

// Size of an FLV tag header: a type byte, a 24-bit body size at bytes 1 to 3, then timestamp and
// stream-id bytes.
constexpr size_t kTagHeader = 11;
// The big-endian previous-tag-size field that follows every tag body and must equal header plus
// body.
constexpr size_t kField = 4;
// A tag's header and the first two bytes of its body, which tell a decoder set-up.
constexpr size_t kLook = kTagHeader + 2;
// The chunk that MoveBack and MoveBytesForward read and write at a time: 1 MiB.
constexpr size_t kMoveBlock = 1 << 20;

// Reads `count` (at most 4) bytes as a big-endian number; bytes 00 01 02 with count 3 give 258.
uint32_t Big(const uint8_t* bytes, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

// Only the low five bits are the tag type, so the filter bit 0x20 does not count; 8 and 9 are the
// media types.
bool Media(uint8_t type) {
    type &= 0x1F;
    return type == 8 || type == 9;
}

// Takes the text of errno at the moment of the call, so nothing may touch errno between the
// failure and this call.
Outcome WriteFailed() {
    return {OutcomeKind::CannotWrite, std::strerror(errno)};
}

// Copies [from, from + size) to `to` (to < from), front first, so that an overlap reads each byte before it is
// overwritten.
bool MoveBack(int fd, uint64_t from, uint64_t to, uint64_t size, std::vector<char>& block, WriteLimit limit) {
    // `block` is shared with the caller and only ever grows, so one buffer serves every move of a
    // join.
    while (size > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(size, kMoveBlock));
        block.resize(std::max(block.size(), n));
        if (ReadBytesAt(fd, block.data(), n, from) != static_cast<int64_t>(n)) {
            // A short read at the end of the file may leave errno at 0; EIO makes sure the
            // caller's strerror text names a failure.
            if (errno == 0) {
                errno = EIO;
            }
            return false;
        }
        if (!WriteBytesAt(fd, std::string_view(block.data(), n), to, limit)) {
            return false;
        }
        from += n;
        to += n;
        size -= n;
    }
    return true;
}

}  // namespace

// Walks the tags from the header's data offset, recording each one until the first media tag that
// is handed out and is no set-up; that tag is not part of the head.
FlvHead ReadFlvHead(std::string_view bytes, bool whole, size_t limit) {
    FlvHead head;
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t size = bytes.size();
    using State = FlvHead::State;
    // What the bytes so far cannot settle: more may settle it, the end of the segment or the limit cannot.
    const auto unsettled = [&](uint64_t needed) {
        // With `whole` the bytes cannot grow, and a needed end past `limit` would make the head
        // too long anyway.
        head.state = whole || needed > limit ? State::Unplaceable : State::NeedMore;
        return head;
    };
    // The FLV file header is 9 bytes.
    if (size < 9) {
        head.state = whole ? State::NotFlv : State::NeedMore;
        return head;
    }
    // Checks the signature, version 1, and a data offset that is at least the 9-byte header.
    if (b[0] != 'F' || b[1] != 'L' || b[2] != 'V' || b[3] != 1 || Big(b + 5, 4) < 9) {
        head.state = State::NotFlv;
        return head;
    }
    // The first tag comes after the data offset and the 4-byte field before it; an offset of 9
    // puts it at 13.
    uint64_t at = uint64_t{Big(b + 5, 4)} + kField;
    if (at > size) {
        return unsettled(at);
    }
    for (;;) {
        // When the exact end of a whole segment is reached, every tag belonged to the head.
        if (at == size && whole) {
            head.length = at;
            // A segment without one audio or video tag does not check out.
            head.state = head.media ? State::Ready : State::Unplaceable;
            return head;
        }
        // A whole tag is at least header, two more bytes and a field long: the first two bytes of a body (or of the
        // field after an empty body) are there when it is.
        if (size - at < kLook) {
            return unsettled(at + kLook);
        }
        const uint8_t* tag = b + at;
        const uint32_t body = Big(tag + 1, 3);
        const uint8_t type = tag[0] & 0x1F;
        // The same tags that CFLVParse::RebaseTagHeader keeps: filter bit clear, audio or video.
        const bool handedOut = (tag[0] & 0x20) == 0 && Media(type);
        const bool setUp = handedOut && FlvJoiner::MaySetUp(type, tag + kTagHeader, body);
        // The first plain media tag ends the head, and the head's length stops before it.
        if (handedOut && !setUp) {
            head.length = at;
            head.state = State::Ready;
            return head;
        }
        // Includes the trailing field: a body of 100 gives 11 + 100 + 4 = 115.
        const uint64_t tagSize = kTagHeader + uint64_t{body} + kField;
        if (at + tagSize > size) {
            return unsettled(at + tagSize);
        }
        // For a body of 100 the field must hold 111.
        if (Big(tag + kTagHeader + body, 4) != kTagHeader + body) {
            head.state = State::Unplaceable;
            return head;
        }
        head.media = head.media || Media(type);
        FlvHeadTag& kept = head.tags.emplace_back();
        kept.size = tagSize;
        kept.leftOut = !handedOut;
        kept.setUp = setUp;
        kept.type = type;
        if (setUp) {
            // Only a set-up's body is kept, so that KeptHeadBytes can compare it with the last
            // set-up of its kind.
            kept.body.assign(reinterpret_cast<const char*>(tag + kTagHeader), body);
        }
        at += tagSize;
        // The limit is checked after each whole tag, so a head of many small tags is caught too.
        if (at > limit) {
            head.state = State::Unplaceable;
            return head;
        }
    }
}

// Follows FlvJoiner::RepeatsSetUp: left-out tags add nothing, and a set-up equal to the last of
// its kind is dropped. Otherwise the set-up becomes the new last, so a later call continues from
// here.
uint64_t KeptHeadBytes(const FlvHead& head, FlvSetUps& last) {
    uint64_t kept = 0;
    for (const FlvHeadTag& tag : head.tags) {
        if (tag.leftOut) {
            continue;
        }
        if (tag.setUp) {
            std::string& lastOfKind = tag.type == 9 ? last.video : last.audio;
            if (lastOfKind == tag.body) {
                continue;
            }
            lastOfKind = tag.body;
        }
        kept += tag.size;
    }
    return kept;
}

// The head is copied because fmemopen takes a writable buffer. Parsing yields the metadata tag
// that the joiner would write after the file header; 0 when the stream cannot be opened or the
// head is no FLV.
uint64_t JoinedFileStart(std::string_view head) {
    std::string bytes(head);
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> source(fmemopen(bytes.data(), bytes.size(), "rb"),
                                                                 &std::fclose);
    if (!source) {
        return 0;
    }
    try {
        const CFLVParse parse(source.get());
        return sizeof kFlvFileHeader + parse.MetaTag().size();
    } catch (const CFLVParseNotFLVFileException&) {
        return 0;
    }
}

// Each tag goes through the same steps as in Append: the header is rebased and a repeated set-up
// is dropped. A kept tag stays in place while nothing before it was dropped, otherwise it is moved
// back to `to`.
Outcome JoinTagsInPlace(FlvJoiner& joiner, const PlacedTags& tags, uint64_t& writeAt, bool& media) {
    const Outcome broken{OutcomeKind::BadData, "not a whole FLV segment"};
    const int fd = tags.fd;
    const uint64_t end = tags.from + tags.length;
    uint64_t at = tags.from;
    uint64_t to = writeAt;
    std::vector<char> block;
    // The previous tag's field and the next tag's first bytes come in one read, unless they were seen arriving.
    uint8_t look[kField + kLook];
    uint8_t* current = look + kField;
    size_t have = 0;
    size_t looked = 0;
    // Uses the recorded looks first, in order, then reads up to 17 bytes from the file, never past
    // `end`.
    const auto lookAt = [&](uint64_t position) -> int64_t {
        if (tags.looks != nullptr && looked < tags.looks->size()) {
            const TagLook& known = (*tags.looks)[looked++];
            std::memcpy(look, known.bytes, known.size);
            return known.size;
        }
        return ReadBytesAt(fd, look, static_cast<size_t>(std::min<uint64_t>(sizeof look, end - position)), position);
    };
    if (at < end) {
        // Starts 4 bytes before `from`, at the field of the tag before it, so each look has the
        // same layout.
        const int64_t got = lookAt(at - kField);
        if (got < static_cast<int64_t>(kField)) {
            return WriteFailed();
        }
        have = static_cast<size_t>(got) - kField;
    }
    while (at < end) {
        if (tags.stop != nullptr && tags.stop->load(std::memory_order_relaxed)) {
            return {OutcomeKind::Cancelled, "cancelled"};
        }
        // Fewer than 11 bytes left means the rest ends inside a tag header.
        if (have < kTagHeader) {
            return broken;
        }
        const uint32_t body = Big(current + 1, 3);
        const uint64_t tagSize = kTagHeader + uint64_t{body};
        // The tag and its field must fit before `end`.
        if (end - at < tagSize + kField) {
            return broken;
        }
        // The unrewritten header, so that a tag left in place is rewritten only when rebasing
        // changed it.
        uint8_t original[kTagHeader];
        std::memcpy(original, current, kTagHeader);
        uint8_t header[kTagHeader];
        std::memcpy(header, current, kTagHeader);
        // Checked on the source type byte, before rebasing, with the same filter-bit rule as the
        // head.
        const bool setUp = FlvJoiner::MaySetUp(header[0], current + kTagHeader, body) && (header[0] & 0x20) == 0;
        media = media || Media(header[0]);
        // Must run for every tag in file order, because it moves the joiner's clocks on.
        bool kept = joiner.RebaseTagHeader(header);
        if (kept && setUp) {
            // The whole body is read only for a possible set-up, into the block that MoveBack
            // reuses.
            block.resize(std::max<size_t>(block.size(), body));
            if (ReadBytesAt(fd, block.data(), body, at + kTagHeader) != static_cast<int64_t>(body)) {
                return broken;
            }
            kept = !joiner.RepeatsSetUp(header[0], std::string_view(block.data(), body));
        }
        // The field of this tag and the first bytes of the next, before a move back may overwrite them.
        const uint64_t next = at + tagSize;
        const int64_t got = lookAt(next);
        if (got < static_cast<int64_t>(kField)) {
            // A negative result is a read error; a short one means the rest stops inside the
            // field.
            return got < 0 ? WriteFailed() : broken;
        }
        // The field holds header plus body; `tagSize` here leaves the field out.
        if (Big(look, 4) != tagSize) {
            return broken;
        }
        if (kept) {
            // Nothing was dropped before this tag, so it is already in place.
            if (to == at) {
                if (std::memcmp(header, original, kTagHeader) != 0 &&
                    !WriteBytesAt(fd, std::string_view(reinterpret_cast<char*>(header), kTagHeader), to, tags.limit)) {
                    return WriteFailed();
                }
            } else if (!WriteBytesAt(fd, std::string_view(reinterpret_cast<char*>(header), kTagHeader), to,
                                     tags.limit) ||
                       !MoveBack(fd, at + kTagHeader, to + kTagHeader, body + kField, block, tags.limit)) {
                return WriteFailed();
            }
            // Moves past the tag and its field: a body of 100 moves `to` by 115.
            to += tagSize + kField;
        }
        // The look just read already holds the next tag's header; `at` steps over this tag's
        // field.
        have = static_cast<size_t>(got) - kField;
        at = next + kField;
    }
    // `media` may already be true from the head that was passed in.
    if (!media) {
        return broken;
    }
    // Updated only on success, so a failed join leaves the caller's position as it was.
    writeAt = to;
    return {};
}

// Copies from the end backwards so that an overlapping range is read before it is overwritten.
// From 0, end 3 MiB, by 100 copies [2M,3M), then [1M,2M), then [0,1M).
bool MoveBytesForward(int fd, uint64_t from, uint64_t end, uint64_t by, WriteLimit limit,
                      const std::atomic<bool>* stop) {
    std::vector<char> block(kMoveBlock);
    for (uint64_t at = end; at > from;) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
            errno = ECANCELED;
            return false;
        }
        const size_t n = static_cast<size_t>(std::min<uint64_t>(at - from, block.size()));
        at -= n;
        const int64_t got = ReadBytesAt(fd, block.data(), n, at);
        if (got < 0) {
            return false;
        }
        // A hole at the end of the file reads short: it stays a hole.
        if (got > 0 && !WriteBytesAt(fd, std::string_view(block.data(), static_cast<size_t>(got)), at + by, limit)) {
            return false;
        }
    }
    return true;
}

}  // namespace quorbel
