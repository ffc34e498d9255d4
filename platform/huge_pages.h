// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Memory for large arrays that are filled soon after they are made. On huge pages each 2 MiB costs one page fault
// instead of 512, and on a virtual machine the faults are most of what new memory costs.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

namespace quorbel {

inline constexpr size_t kHugePageBytes = size_t{2} << 20;

// Maps `bytes` of zeroed memory of its own, from a huge-page boundary and on huge pages where the system allows
// once it spans one; throws std::bad_alloc.
void* MapHugePages(size_t bytes);
void UnmapHugePages(void* memory, size_t bytes);

// Gives back the whole huge pages between `from` and `to` inside memory from MapHugePages, whose contents are no
// longer needed; they read as zeros if touched again.
void ReleaseHugePages(const void* mapping, const void* from, const void* to);

// For std::vector and the like: arrays of at least a huge page are mapped on their own, smaller ones come from the
// heap.
template <typename T>
struct HugePageAllocator {
    using value_type = T;
    HugePageAllocator() = default;
    template <typename U>
    explicit HugePageAllocator(const HugePageAllocator<U>&) {}

    T* allocate(size_t n) {
        if (n * sizeof(T) < kHugePageBytes) {
            return std::allocator<T>().allocate(n);
        }
        return static_cast<T*>(MapHugePages(n * sizeof(T)));
    }
    void deallocate(T* memory, size_t n) {
        if (n * sizeof(T) < kHugePageBytes) {
            std::allocator<T>().deallocate(memory, n);
        } else {
            UnmapHugePages(memory, n * sizeof(T));
        }
    }
    bool operator==(const HugePageAllocator&) const = default;
};

// Faults in the pages of [begin, end) on a thread of its own, a little ahead of a writer that fills the range from
// its start, so that clearing fresh pages, most of what filling new memory costs, is done on another core. Never
// more than a few huge pages ahead: the writer may be releasing memory as it goes. Where no thread can start, the
// writer faults its pages in itself, as it would without this.
class PagesAhead {
  public:
    PagesAhead(void* begin, void* end);
    PagesAhead(const PagesAhead&) = delete;
    PagesAhead& operator=(const PagesAhead&) = delete;
    ~PagesAhead();

    // Tells how far the writer has come.
    void WrittenTo(const void* at);

  private:
    void Run();

    uintptr_t begin_;
    uintptr_t end_;
    std::atomic<uintptr_t> written_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace quorbel
