// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/flv_join.h"

#include <cerrno>
#include <cstring>

#include "components/flv_parse.h"

namespace quorbel {

FlvJoiner::FlvJoiner(OutputFile& output) : output_(output) {}

FlvJoiner::~FlvJoiner() = default;

Outcome FlvJoiner::Append(std::FILE* source) {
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
        if (Outcome written = Write(kFlvFileHeader, sizeof kFlvFileHeader); !written) {
            return written;
        }
        parse_->WriteMetaTag(output_.Stream());
        if (std::ferror(output_.Stream())) {
            return {OutcomeKind::CannotWrite, std::strerror(errno)};
        }
    }
    uint8_t* tag = nullptr;
    for (int length = parse_->ReadSingleTag(tag); length != -1; length = parse_->ReadSingleTag(tag)) {
        Outcome written = Write(tag, static_cast<size_t>(length));
        parse_->ReleaseData(tag);
        if (!written) {
            return written;
        }
    }
    return {};
}

int32_t FlvJoiner::SourceStartMs() const {
    return parse_ ? parse_->SourceStartTime : 0;
}

Outcome FlvJoiner::Write(const void* data, size_t size) {
    if (!output_.Write(data, size)) {
        return {OutcomeKind::CannotWrite, std::strerror(errno)};
    }
    return {};
}

}  // namespace quorbel
