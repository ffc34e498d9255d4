// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/huge_pages.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace quorbel {

void* MapHugePages(size_t bytes) {
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        throw std::bad_alloc();
    }
    madvise(memory, bytes, MADV_HUGEPAGE);
    return memory;
}

void UnmapHugePages(void* memory, size_t bytes) {
    if (memory != nullptr) {
        munmap(memory, bytes);
    }
}

void ReleaseHugePages(const void* mapping, const void* from, const void* to) {
    constexpr uintptr_t kMask = kHugePageBytes - 1;
    // Only whole huge pages of the mapping: releasing part of one would split it.
    const uintptr_t firstWhole = (reinterpret_cast<uintptr_t>(mapping) + kMask) & ~kMask;
    const uintptr_t begin = std::max(firstWhole, reinterpret_cast<uintptr_t>(from) & ~kMask);
    const uintptr_t end = reinterpret_cast<uintptr_t>(to) & ~kMask;
    if (end > begin) {
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
    }
}

}  // namespace quorbel
