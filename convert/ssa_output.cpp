#include "convert/ssa_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/file_write.h"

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
    written_ = 0;
    fd_ = UniqueFd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (refuseLinks_ ? O_NOFOLLOW : 0), 0666));
    if (!fd_) {
        failed_ = true;
        error_ = std::strerror(errno);
        return false;
    }
    path_ = path;
    buffer_.resize(kBlockUnits);
    return true;
}

void SsaOutput::Discard() {
    if (fd_) {
        fd_.Close();
        ::unlink(path_.c_str());
    }
    std::vector<char16_t>().swap(buffer_);
    used_ = 0;
    failed_ = true;
    error_ = kConversionCancelled;
}

bool SsaOutput::Write(std::u16string_view units) {
    if (failed_ || !fd_) {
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
    if (failed_ || !fd_ || units > buffer_.size()) {
        return nullptr;
    }
    if (buffer_.size() - used_ < units && !Flush()) {
        return nullptr;
    }
    return buffer_.data() + used_;
}

bool SsaOutput::Flush() {
    if (failed_ || !fd_) {
        return false;
    }
    static_assert(std::endian::native == std::endian::little, "the script is UTF-16LE; add a byte swap here");
    const bool ok = WriteOut(reinterpret_cast<const char*>(buffer_.data()), used_ * sizeof(char16_t));
    used_ = 0;
    return ok;
}

bool SsaOutput::WriteOut(const char* data, size_t size) {
    if (!WriteAllBytes(fd_.Get(), std::string_view(data, size), written_, limit_)) {
        failed_ = true;
        error_ = std::strerror(errno);
        return false;
    }
    return true;
}

bool SsaOutput::Close() {
    if (!fd_) {
        return !failed_;
    }
    Flush();
    if (!fd_.Close() && !failed_) {
        failed_ = true;
        error_ = std::strerror(errno);
    }
    std::vector<char16_t>().swap(buffer_);
    return !failed_;
}

}  // namespace quorbel
