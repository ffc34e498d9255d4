// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/huge_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <system_error>

#include "platform/cancel_flag.h"

namespace quorbel {

void* MapHugePages(size_t bytes) {
    // Mapped with a huge page to spare, so that it can start on a huge-page boundary: each of its huge pages then
    // costs one fault.
    const size_t slack = bytes >= kHugePageBytes ? kHugePageBytes : 0;
    // Anonymous memory reads as zeros until it is written.
    void* memory = mmap(nullptr, bytes + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        throw std::bad_alloc();
    }
    char* begin = static_cast<char*>(memory);
    if (slack != 0) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(begin);
        // The distance to the next boundary, 0 when begin is on one: at begin % 2 MiB == 4 KiB, 2
        // MiB − 4 KiB is cut from the head and 4 KiB from the tail; mmap returns whole pages, so
        // both cuts are whole pages.
        char* aligned = begin + ((kHugePageBytes - at % kHugePageBytes) % kHugePageBytes);
        if (aligned != begin) {
            munmap(begin, static_cast<size_t>(aligned - begin));
        }
        if (const size_t tail = slack - static_cast<size_t>(aligned - begin); tail != 0) {
            munmap(aligned + bytes, tail);
        }
        begin = aligned;
        // A failed madvise is ignored; the memory stays usable on small pages.
        madvise(begin, bytes, MADV_HUGEPAGE);
    }
    // The slack is unmapped already, so [begin, begin + bytes) is the whole mapping and
    // UnmapHugePages must be given this same size.
    return begin;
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
    // The first huge page of an unaligned mapping is left out, since part of it lies before the
    // mapping.
    const uintptr_t begin = std::max(firstWhole, reinterpret_cast<uintptr_t>(from) & ~kMask);
    // Rounding down keeps the huge page that holds `to`, whose contents past `to` are still
    // needed.
    const uintptr_t end = reinterpret_cast<uintptr_t>(to) & ~kMask;
    if (end > begin) {
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
    }
}

PagesAhead::PagesAhead(void* begin, void* end)
    : begin_(reinterpret_cast<uintptr_t>(begin)), end_(reinterpret_cast<uintptr_t>(end)), written_(begin_) {
    // When no thread can start, thread_ stays unjoinable, the destructor skips the join, and the
    // writer faults its pages itself.
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
    }
}

PagesAhead::~PagesAhead() {
    // stop_ is set before the wake, so Run sees it at the loop test; the fetch_add changes
    // written_, which makes a wait on the old value return even when Run reaches wait only after
    // the notify.
    stop_ = true;
    written_.fetch_add(1);
    written_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void PagesAhead::WrittenTo(const void* at) {
    // Run waits only once it is kAhead past the writer, so each store may let it go on.
    written_ = reinterpret_cast<uintptr_t>(at);
    written_.notify_one();
}

void PagesAhead::Run() {
    // Ctrl+C must reach the thread whose waits it ends, not this one.
    BlockSignals();
    constexpr uintptr_t kAhead = 4 * kHugePageBytes;
    const uintptr_t pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    // madvise takes whole pages.
    uintptr_t faulted = begin_ & ~(pageSize - 1);
    const uintptr_t end = (end_ + pageSize - 1) & ~(pageSize - 1);
    while (faulted < end && !stop_) {
        const uintptr_t written = written_;
        // At most 8 MiB past the writer, cut to a page and to the range's end: with the writer at
        // 10 MiB, pages up to 18 MiB are faulted.
        const uintptr_t limit = std::min(end, (written + kAhead) & ~(pageSize - 1));
        if (faulted >= limit) {
            // Returns once written_ differs from the value read above; a WrittenTo between that
            // load and the wait changes it, so the wait ends at once.
            written_.wait(written);
            continue;
        }
        // Each step runs to the next huge-page boundary or to the limit, whichever comes first, so
        // stop_ and the writer's progress are checked after every huge page: from 3 MiB with the
        // limit at 12 MiB the step is 1 MiB.
        const uintptr_t step = std::min(limit, (faulted + kHugePageBytes) & ~(kHugePageBytes - 1)) - faulted;
        // Where the system cannot (before Linux 5.14), the writer faults the pages in itself.
        if (madvise(reinterpret_cast<void*>(faulted), step, MADV_POPULATE_WRITE) != 0) {
            // On failure the thread ends; the destructor still joins it.
            return;
        }
        faulted += step;
    }
}

}  // namespace quorbel
