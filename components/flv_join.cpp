// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/flv_join.h"

#include <cerrno>
#include <cstring>

#include "components/flv_parse.h"

namespace quorbel {

FlvJoiner::FlvJoiner(OutputFile& output) : output_(output) {}

FlvJoiner::~FlvJoiner() = default;

Outcome FlvJoiner::Append(std::FILE* source) {
    // The first source creates the parse and writes the file header and metadata tag; each later
    // source continues the time line through SetNextSourceFile.
    const bool first = parse_ == nullptr;
    try {
        if (first) {
            parse_ = std::make_unique<CFLVParse>(source);
        } else {
            parse_->SetNextSourceFile(source);
        }
    } catch (const CFLVParseNotFLVFileException&) {
        return {OutcomeKind::BadData, "not an FLV file"};
    }
    if (first) {
        // Written only after the parse accepted the source, so a BadData source leaves the output
        // empty.
        if (Outcome written = Write(kFlvFileHeader, sizeof kFlvFileHeader); !written) {
            return written;
        }
        parse_->WriteMetaTag(output_.Stream());
        // WriteMetaTag reports nothing itself, so failure is read from the stream's error flag.
        if (std::ferror(output_.Stream())) {
            return {OutcomeKind::CannotWrite, std::strerror(errno)};
        }
    }
    uint8_t* tag = nullptr;
    // ReadSingleTag returns -1 at the end; the tags it hands out are already rebased, with script
    // and encrypted tags left out.
    for (int length = parse_->ReadSingleTag(tag); length != -1; length = parse_->ReadSingleTag(tag)) {
        if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) {
            return {OutcomeKind::Cancelled, "cancelled"};
        }
        // A repeated set-up is dropped, but its data is still released.
        if (RepeatsSetUp(tag, length)) {
            parse_->ReleaseData(tag);
            continue;
        }
        Outcome written = Write(tag, static_cast<size_t>(length));
        parse_->ReleaseData(tag);
        if (!written) {
            return written;
        }
    }
    return {};
}

bool FlvJoiner::RepeatsSetUp(const uint8_t* tag, int length) {
    // 11 bytes of tag header, the body, 4 bytes of previous-tag size.
    constexpr int kFraming = 11 + 4;
    // A length below the header and field together cannot hold a tag.
    if (length < kFraming) {
        return false;
    }
    const uint8_t* body = tag + 11;
    const auto bodySize = static_cast<size_t>(length - kFraming);
    return MaySetUp(tag[0], body, bodySize) &&
           RepeatsSetUp(tag[0], std::string_view(reinterpret_cast<const char*>(body), bodySize));
}

bool FlvJoiner::MaySetUp(uint8_t type, const uint8_t* body, size_t bodySize) {
    // The set-up's kind is in the body's first two bytes.
    if (bodySize < 2) {
        return false;
    }
    type &= 0x1F;
    // Video needs a low nibble of 7 or 12 in the first body byte; audio needs a high nibble of 10.
    // Both need a second byte of 0.
    return (type == 9 && ((body[0] & 0x0F) == 7 || (body[0] & 0x0F) == 12) && body[1] == 0) ||
           (type == 8 && (body[0] >> 4) == 10 && body[1] == 0);
}

bool FlvJoiner::RepeatsSetUp(uint8_t type, std::string_view body) {
    // The kind follows the low type bits: 9 is video, any other type counts as audio.
    std::string& last = (type & 0x1F) == 9 ? videoSetUp_ : audioSetUp_;
    if (last == body) {
        return true;
    }
    // Remembers a new set-up, so the next identical one is dropped.
    last = body;
    return false;
}

bool FlvJoiner::RebaseTagHeader(uint8_t* header) {
    // False before any source was accepted, so every tag is left out then.
    return parse_ != nullptr && parse_->RebaseTagHeader(header);
}

int32_t FlvJoiner::SourceStartMs() const {
    // 0 until a first source was accepted.
    return parse_ ? parse_->SourceStartTime : 0;
}

Outcome FlvJoiner::Write(const void* data, size_t size) {
    if (!output_.Write(data, size)) {
        return {OutcomeKind::CannotWrite, std::strerror(errno)};
    }
    return {};
}

}  // namespace quorbel
