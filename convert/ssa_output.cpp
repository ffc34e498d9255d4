// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/ssa_output.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quorbel {
namespace {

constexpr size_t kBlockUnits = 1 << 19;  // 1 MiB

}  // namespace

SsaOutput::~SsaOutput() {
    Close();
}

bool SsaOutput::Open(const std::string& path) {
    Close();
    failed_ = false;
    error_.clear();
    used_ = 0;
    file_ = refuseLinks_ ? OutputFile::Create(path, Creation::kReplace, limit_)
                         : OutputFile::CreateNamedByUser(path, limit_);
    if (!file_) {
        failed_ = true;
        error_ = std::strerror(errno);
        return false;
    }
    // The blocks are large and gathered here already.
    std::setvbuf(file_.Stream(), nullptr, _IONBF, 0);
    buffer_.resize(kBlockUnits);
    return true;
}

void SsaOutput::Discard() {
    file_.Discard();
    std::vector<char16_t>().swap(buffer_);
    used_ = 0;
    failed_ = true;
    error_ = kConversionCancelled;
}

bool SsaOutput::Write(std::u16string_view units) {
    if (failed_ || !file_) {
        return false;
    }
    while (!units.empty()) {
        if (used_ == buffer_.size() && !Flush()) {
            return false;
        }
        const size_t n = std::min(units.size(), buffer_.size() - used_);
        std::copy_n(units.data(), n, buffer_.data() + used_);
        used_ += n;
        units.remove_prefix(n);
    }
    return true;
}

char16_t* SsaOutput::Reserve(size_t units) {
    if (failed_ || !file_ || units > buffer_.size()) {
        return nullptr;
    }
    if (buffer_.size() - used_ < units && !Flush()) {
        return nullptr;
    }
    return buffer_.data() + used_;
}

bool SsaOutput::Flush() {
    if (failed_ || !file_) {
        return false;
    }
    static_assert(std::endian::native == std::endian::little, "the script is UTF-16LE; add a byte swap here");
    const bool ok = WriteOut(reinterpret_cast<const char*>(buffer_.data()), used_ * sizeof(char16_t));
    used_ = 0;
    return ok;
}

bool SsaOutput::WriteOut(const char* data, size_t size) {
    if (!file_.Write(data, size)) {
        failed_ = true;
        error_ = std::strerror(errno);
        return false;
    }
    return true;
}

bool SsaOutput::Close() {
    if (!file_) {
        return !failed_;
    }
    Flush();
    // A script that a full disk cut off stays as far as it was written; only a cancel takes it away.
    if (!file_.Commit() && !failed_) {
        failed_ = true;
        error_ = std::strerror(errno);
    }
    std::vector<char16_t>().swap(buffer_);
    return !failed_;
}

}  // namespace quorbel
