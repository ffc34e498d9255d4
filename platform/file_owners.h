// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Owners of the C library's open files: a stream and a descriptor are closed exactly once, also on every early
// return and exception. Closing through CloseFile or UniqueFd::Close reports the failure that a destructor drops.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

namespace quorbel {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// An open stdio stream.
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// std::fopen as an owner; empty (errno set) when the file cannot be opened.
inline UniqueFile OpenFile(const std::string& path, const char* mode) {
    return UniqueFile(std::fopen(path.c_str(), mode));
}

// Closes the stream now; false (errno set) when the buffered bytes could not be written or the close failed.
inline bool CloseFile(UniqueFile file) {
    return file == nullptr || std::fclose(file.release()) == 0;
}

// An open file descriptor.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            UniqueFd(std::move(other)).Swap(*this);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int Release() { return std::exchange(fd_, -1); }
    // Closes it now; false (errno set) when the close failed. True when nothing was open.
    bool Close() { return fd_ < 0 || ::close(Release()) == 0; }

  private:
    void Swap(UniqueFd& other) noexcept { std::swap(fd_, other.fd_); }

    int fd_ = -1;
};

}  // namespace quorbel
