// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file_owners.h"

namespace quorbel {

std::string ReadRegularFile(const std::string& path, size_t most, std::string& bytes) {
    bytes.clear();
    // O_NONBLOCK: opening a FIFO without a writer would otherwise wait for one.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) {
        return std::strerror(errno);
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
        return std::strerror(errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return std::strerror(EISDIR);
    }
    if (!S_ISREG(info.st_mode)) {
        return "not a regular file";
    }
    const std::string tooLarge = std::to_string(most >> 20) + " MiB or larger";
    if (static_cast<unsigned long long>(info.st_size) >= most) {
        return tooLarge;
    }
    // The file may grow while it is read: room for what it holds and one byte more, which tells a grown file, and
    // never more than the limit.
    bytes.resize(std::min<size_t>(static_cast<size_t>(info.st_size) + 1, most));
    size_t used = 0;
    while (used < most) {
        if (used == bytes.size()) {
            bytes.resize(std::min(most, bytes.size() * 2));
        }
        const ssize_t got = ::read(fd.Get(), bytes.data() + used, bytes.size() - used);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            const std::string reason = std::strerror(errno);
            bytes.clear();
            return reason;
        }
        if (got == 0) {
            bytes.resize(used);
            return {};
        }
        used += static_cast<size_t>(got);
    }
    bytes.clear();
    return tooLarge;
}

}  // namespace quorbel
