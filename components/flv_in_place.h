// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The join of FLV segments whose bytes were written straight to their place in the joined file: a segment's head
// (its file header and the leading tags the join may leave out) is kept apart and appended as a source of its own;
// the rest already lies in the joined file, where the join only rewrites the tag headers (or moves the tags back
// when tags before them were left out).
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/outcome.h"
#include "platform/write_limit.h"

namespace quorbel {

class FlvJoiner;

// One tag of a head: its whole size (header, body and previous-tag-size field), and whether the join leaves it out
// whatever came before (a script tag, an encrypted one) or may leave it out as a repeated decoder set-up.
struct FlvHeadTag {
    uint64_t size = 0;
    bool leftOut = false;
    bool setUp = false;
    uint8_t type = 0;
    std::string body;  // a set-up's body
};

struct FlvHead {
    enum class State {
        NeedMore,     // the bytes so far end inside the head
        NotFlv,       // the first bytes are no FLV header
        Unplaceable,  // a head longer than allowed, a tag that does not check out: joined from its file instead
        Ready,
    };
    State state = State::NeedMore;
    uint64_t length = 0;  // bytes of the segment that make the head
    bool media = false;   // an audio or video tag among them
    std::vector<FlvHeadTag> tags;
};

// The head in the first bytes of a segment: its header, then the tags up to the first audio or video tag that is no
// decoder set-up; with `whole`, the bytes are the whole segment, which may be all head. A head longer than `limit`
// is Unplaceable.
FlvHead ReadFlvHead(std::string_view bytes, bool whole, size_t limit);

// The set-ups last written of each kind, as a join that takes every tag in order has them.
struct FlvSetUps {
    std::string video;
    std::string audio;
};

// The bytes the head's tags take in the joined file after the set-ups `last`, which it moves on.
uint64_t KeptHeadBytes(const FlvHead& head, FlvSetUps& last);

// The bytes of the joined file before the first segment's tags when that segment starts with the head: its file
// header and metadata tag. 0 when the head is no FLV.
uint64_t JoinedFileStart(std::string_view head);

// The rest of a segment, [from, from + length) of the file, tag by tag after its head was appended through the
// joiner: each tag is checked as CheckFlvTags checks it, its header rewritten as the joiner would write it, and the
// tag moved back to writeAt when tags before it were left out (writeAt <= from). writeAt ends after the last tag
// kept; media tells whether an audio or video tag was met, before (in the head) or here. BadData when the rest is no
// run of whole tags or the segment has no audio or video tag, CannotWrite (errno kept) when the file refuses,
// Cancelled once stop is raised.
// What the join reads first of each tag: the previous tag's previous-tag-size field, then the tag's header and the
// first two bytes of its body (fewer at the end of the rest).
struct TagLook {
    uint8_t size = 0;
    uint8_t bytes[4 + 11 + 2];
};
struct PlacedTags {
    int fd = -1;
    uint64_t from = 0;
    uint64_t length = 0;
    WriteLimit limit;
    const std::atomic<bool>* stop = nullptr;
    // The looks of the first tags, in order, taken from the bytes as they arrived; the rest is read from the file.
    const std::vector<TagLook>* looks = nullptr;
};
Outcome JoinTagsInPlace(FlvJoiner& joiner, const PlacedTags& tags, uint64_t& writeAt, bool& media);

// Moves [from, end) of the file `by` bytes towards its end, the last bytes first. False (errno set) when it cannot.
bool MoveBytesForward(int fd, uint64_t from, uint64_t end, uint64_t by, WriteLimit limit,
                      const std::atomic<bool>* stop);

}  // namespace quorbel
