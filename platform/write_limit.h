// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How many bytes a file may hold before its disk counts as full: the seam through which a test gives a writer a
// full disk. Writers receive it from their caller; the program itself passes none.
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace quorbel {

struct WriteLimit {
    static constexpr uint64_t kNone = UINT64_MAX;

    // Every write beyond this many bytes of one file fails with ENOSPC, as on a full disk.
    uint64_t bytes = kNone;

    bool Limited() const { return bytes != kNone; }
    // How many of `wanted` bytes still fit in a file that holds `written` bytes.
    size_t Room(uint64_t written, size_t wanted) const {
        return written >= bytes ? 0 : static_cast<size_t>(std::min<uint64_t>(wanted, bytes - written));
    }
};

}  // namespace quorbel
