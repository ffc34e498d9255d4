#include "convert/ssa_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/atomic_file.h"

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
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        failed_ = true;
        error_ = std::strerror(errno);
        return false;
    }
    buffer_.resize(kBlockUnits);
    return true;
}

bool SsaOutput::Write(std::u16string_view units) {
    if (failed_ || fd_ < 0) {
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
    if (failed_ || fd_ < 0 || units > buffer_.size()) {
        return nullptr;
    }
    if (buffer_.size() - used_ < units && !Flush()) {
        return nullptr;
    }
    return buffer_.data() + used_;
}

bool SsaOutput::Flush() {
    if (failed_ || fd_ < 0) {
        return false;
    }
    static_assert(std::endian::native == std::endian::little, "the script is UTF-16LE; add a byte swap here");
    const bool ok = WriteOut(reinterpret_cast<const char*>(buffer_.data()), used_ * sizeof(char16_t));
    used_ = 0;
    return ok;
}

bool SsaOutput::WriteOut(const char* data, size_t size) {
    uint64_t limit = byteLimit_;
    if (const long long diskLimit = FullDiskLimit(); diskLimit >= 0) {
        limit = std::min(limit, static_cast<uint64_t>(diskLimit));
    }
    while (size > 0) {
        size_t chunk = size;
        if (written_ + chunk > limit) {
            chunk = written_ >= limit ? 0 : static_cast<size_t>(limit - written_);
        }
        ssize_t n = 0;
        if (chunk == 0) {
            errno = ENOSPC;
            n = -1;
        } else {
            n = ::write(fd_, data, chunk);
        }
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n == 0) {
                errno = ENOSPC;
            }
            failed_ = true;
            error_ = std::strerror(errno);
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
        written_ += static_cast<uint64_t>(n);
    }
    return true;
}

bool SsaOutput::Close() {
    if (fd_ < 0) {
        return !failed_;
    }
    Flush();
    if (::close(fd_) != 0 && !failed_) {
        failed_ = true;
        error_ = std::strerror(errno);
    }
    fd_ = -1;
    std::vector<char16_t>().swap(buffer_);
    return !failed_;
}

}  // namespace quorbel
