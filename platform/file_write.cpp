// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file_write.h"

#include <unistd.h>

#include <cerrno>

namespace quorbel {

namespace {

// Writes all bytes through `put` (a write at `position`), resuming after interrupted and short writes; `position`
// moves on with every byte written.
template <typename Put>
bool WriteWhole(std::string_view bytes, uint64_t& position, WriteLimit limit, Put put) {
    while (!bytes.empty()) {
        // Room caps the chunk at what the limit leaves from `position`; 0 means the limit is
        // reached, reported as ENOSPC the way a full disk would be.
        const size_t chunk = limit.Room(position, bytes.size());
        if (chunk == 0) {
            errno = ENOSPC;
            return false;
        }
        const ssize_t n = put(bytes.data(), chunk, position);
        // An interrupted call wrote nothing, so the same chunk is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write of 0 bytes for a nonzero count sets no errno, so ENOSPC is set to give the
        // caller a reason.
        if (n <= 0) {
            if (n == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        // A short write leaves the rest for the next round; `position` moves on before any later
        // failure, which is how WriteAllBytes keeps `written` counting.
        bytes.remove_prefix(static_cast<size_t>(n));
        position += static_cast<uint64_t>(n);
    }
    return true;
}

}  // namespace

bool WriteAllBytes(int fd, std::string_view bytes, uint64_t& written, WriteLimit limit) {
    // The position argument is not used: write appends at the descriptor's own offset, and
    // `written` serves only the limit and the caller's count.
    return WriteWhole(bytes, written, limit,
                      [fd](const char* data, size_t size, uint64_t) { return ::write(fd, data, size); });
}

bool WriteBytesAt(int fd, std::string_view bytes, uint64_t offset, WriteLimit limit) {
    // `offset` is a copy, so the caller's value does not move; pwrite leaves the descriptor's own
    // offset alone.
    return WriteWhole(bytes, offset, limit, [fd](const char* data, size_t size, uint64_t at) {
        return ::pwrite(fd, data, size, static_cast<off_t>(at));
    });
}

int64_t ReadBytesAt(int fd, void* data, size_t size, uint64_t offset) {
    size_t got = 0;
    while (got < size) {
        // Each retry reads where the last stopped: for size 100, a first pread of 60 bytes is
        // followed by one asking 40 at offset + 60.
        const ssize_t n = ::pread(fd, static_cast<char*>(data) + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            // End of file: the count so far, fewer than size, is returned.
            break;
        }
        got += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(got);
}

size_t WriteFileBytes(const void* data, size_t size, std::FILE* file, WriteLimit limit) {
    if (!limit.Limited()) {
        return std::fwrite(data, 1, size, file);
    }
    // ftell counts the bytes still in stdio's buffer too, which is why the stream must be written
    // from its start for this to measure the file; when ftell fails, nothing is written.
    const long position = std::ftell(file);
    const size_t room = position < 0 ? 0 : limit.Room(static_cast<uint64_t>(position), size);
    const size_t written = std::fwrite(data, 1, room, file);
    // With 30 bytes of room for 100, fwrite writes 30 and ENOSPC tells why the count is short; a
    // short fwrite of its own keeps the errno it set.
    if (written == room && room < size) {
        errno = ENOSPC;
    }
    return written;
}

}  // namespace quorbel
