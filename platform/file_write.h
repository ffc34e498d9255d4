// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writing bytes to a file whole, counted against the file's WriteLimit so that a test's full disk stops every
// writer where a real one would.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/write_limit.h"

namespace quorbel {

// Writes all bytes to the descriptor, resuming after interrupted and short writes; `written` counts the bytes of
// the file so far and grows with every byte written, also when a later write fails. False with errno set (ENOSPC
// once the limit is reached) when not every byte could be written.
bool WriteAllBytes(int fd, std::string_view bytes, uint64_t& written, WriteLimit limit = {});

// Writes all bytes at the offset (pwrite), resuming after interrupted and short writes; beyond the limit it writes
// only what fits. False with errno set when not every byte could be written.
bool WriteBytesAt(int fd, std::string_view bytes, uint64_t offset, WriteLimit limit = {});

// Reads up to size bytes at the offset (pread), resuming after interrupted and short reads; fewer only at the end
// of the file. -1 with errno set on an error.
int64_t ReadBytesAt(int fd, void* data, size_t size, uint64_t offset);

// std::fwrite of size bytes to a stream written from its start; beyond the limit it writes only what fits and fails
// with ENOSPC. Returns the count written.
size_t WriteFileBytes(const void* data, size_t size, std::FILE* file, WriteLimit limit = {});

}  // namespace quorbel
