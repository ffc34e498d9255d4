// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading a small file the user named (a word list, a pattern list) whole, without trusting what the name is.
#include <cstddef>
#include <string>

namespace quorbel {

// Reads the file at `path` into `bytes`. Empty on success, else why not: it cannot be opened, it is no regular
// file (a folder, a FIFO, a device such as /dev/zero: none of them is read, so none can hang or fill memory), or it
// holds `most` bytes or more.
std::string ReadRegularFile(const std::string& path, size_t most, std::string& bytes);

}  // namespace quorbel
