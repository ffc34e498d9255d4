// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Memory for large arrays that are filled soon after they are made. On huge pages each 2 MiB costs one page fault
// instead of 512, and on a virtual machine the faults are most of what new memory costs.
#include <cstddef>
#include <memory>

namespace quorbel {

inline constexpr size_t kHugePageBytes = size_t{2} << 20;

// Maps `bytes` of zeroed memory of its own, on huge pages where the system allows; throws std::bad_alloc.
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

}  // namespace quorbel
