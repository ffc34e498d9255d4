// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Putting records in play-time order by sorting small keys and moving each record once, shared by the whole list's
// sort and the loading of a large file's parts.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "platform/cancel_flag.h"
#include "platform/huge_pages.h"

namespace quorbel::time_order {

// Thrown out of a sort's comparison when the cancel flag is raised: the sort holds only keys, so leaving it half
// done loses nothing.
struct SortCancelled {};

// Checks the cancel flag once every 64 Ki calls: a few milliseconds of sorting, and no measurable cost.
inline void CheckCancelEvery(uint32_t& calls) {
    if ((++calls & 0xFFFF) == 0 && CancelRequested()) {
        throw SortCancelled{};
    }
}

// The arrays of a sort, filled as soon as they are made.
template <typename T>
using SortArray = std::vector<T, HugePageAllocator<T>>;

// Moves list[from[i]] to position i for every i, following each cycle of the permutation once. The record to move
// next lies anywhere in the list: waiting for each in turn would dominate the sort, so records a few steps further
// along the cycle are fetched ahead.
template <typename Record, typename Index>
void ApplyPermutation(std::span<Record> list, const SortArray<Index>& from) {
    constexpr int kAhead = 8;
    const auto fetch = [&list](size_t i) {
        const char* record = reinterpret_cast<const char*>(&list[i]);
        __builtin_prefetch(record);
        __builtin_prefetch(record + sizeof(Record) - 1);
    };
    std::vector<bool> done(list.size(), false);
    for (size_t start = 0; start < list.size(); ++start) {
        if (done[start] || from[start] == start) {
            continue;
        }
        size_t ahead = start;
        for (int k = 0; k < kAhead && from[ahead] != start; ++k) {
            ahead = from[ahead];
            fetch(ahead);
        }
        Record held = std::move(list[start]);
        size_t at = start;
        while (from[at] != start) {
            if (from[ahead] != start) {
                ahead = from[ahead];
                fetch(ahead);
            }
            const size_t source = from[at];
            list[at] = std::move(list[source]);
            done[at] = true;
            at = source;
        }
        list[at] = std::move(held);
        done[at] = true;
    }
}

// A record's time and place in the list. Sorting these small keys and then moving each record once is much cheaper
// than merging whole records.
struct Key {
    double playTime;
    size_t index;
};

using Keys = SortArray<Key>;

// Of equal times, the key earlier in the list comes first, so that merging sorted runs keeps the list's order.
inline bool EarlierOrFirst(const Key& a, const Key& b) {
    return a.playTime < b.playTime || (!(b.playTime < a.playTime) && a.index < b.index);
}

// Sorts keys that lie in index order by play time, keeping that order among equal times, when no time is NaN. A
// stable radix sort on the bits of the times: it never compares, so its cost does not grow with the logarithm of
// the count, and it needs no index to break ties. Throws SortCancelled when the cancel flag is raised.
inline void SortKeys(std::span<Key> keys) {
    constexpr int kDigitBits = 11;
    constexpr int kDigits = (64 + kDigitBits - 1) / kDigitBits;
    constexpr size_t kBuckets = size_t{1} << kDigitBits;
    if (keys.size() < 2) {
        return;
    }
    // Bits that order as the times do: negative times reversed below the positive ones, -0 as 0.
    const auto bitsOf = [](double time) {
        const uint64_t bits = std::bit_cast<uint64_t>(time == 0.0 ? 0.0 : time);
        return (bits >> 63) != 0 ? ~bits : bits | (uint64_t{1} << 63);
    };
    std::vector<std::array<uint32_t, kBuckets>> counts(kDigits);
    for (const Key& key : keys) {
        const uint64_t bits = bitsOf(key.playTime);
        for (int d = 0; d < kDigits; ++d) {
            ++counts[d][(bits >> (d * kDigitBits)) & (kBuckets - 1)];
        }
    }
    Keys spare(keys.size());
    std::span<Key> from = keys;
    std::span<Key> to = spare;
    for (int d = 0; d < kDigits; ++d) {
        std::array<uint32_t, kBuckets>& starts = counts[d];
        // A digit that all times share leaves the order as it is.
        if (std::find(starts.begin(), starts.end(), keys.size()) != starts.end()) {
            continue;
        }
        if (CancelRequested()) {
            throw SortCancelled{};
        }
        uint32_t sum = 0;
        for (uint32_t& count : starts) {
            sum += std::exchange(count, sum);
        }
        for (const Key& key : from) {
            to[starts[(bitsOf(key.playTime) >> (d * kDigitBits)) & (kBuckets - 1)]++] = key;
        }
        std::swap(from, to);
    }
    if (from.data() != keys.data()) {
        std::copy(from.begin(), from.end(), keys.begin());
    }
}

// Where each place of the sorted list takes its record from, merging the sorted runs [0, middle) and
// [middle, end) of the keys (a whole sorted list when middle is its end) without a copy of the keys.
template <typename Index>
SortArray<Index> SourcesOf(const Keys& keys, size_t middle) {
    SortArray<Index> from(keys.size());
    size_t a = 0;
    size_t b = middle;
    size_t out = 0;
    while (a < middle && b < keys.size()) {
        from[out++] = static_cast<Index>(EarlierOrFirst(keys[b], keys[a]) ? keys[b++].index : keys[a++].index);
    }
    for (; a < middle; ++a) {
        from[out++] = static_cast<Index>(keys[a].index);
    }
    for (; b < keys.size(); ++b) {
        from[out++] = static_cast<Index>(keys[b].index);
    }
    return from;
}

// Moves the records into the order of the keys, sorted runs [0, middle) and [middle, end) of them.
template <typename Record>
void PutInKeyOrder(std::span<Record> list, Keys& keys, size_t middle) {
    if (list.size() <= std::numeric_limits<uint32_t>::max()) {
        // Four-byte source positions keep the walk's own lookups in the cache, so the walk can run ahead.
        SortArray<uint32_t> from = SourcesOf<uint32_t>(keys, middle);
        Keys().swap(keys);
        ApplyPermutation(list, from);
    } else {
        SortArray<size_t> from = SourcesOf<size_t>(keys, middle);
        Keys().swap(keys);
        ApplyPermutation(list, from);
    }
}

// Sorts the records of one run as the whole list's sort does, on this thread. False when a play time is NaN, with
// the records as they were (only the whole list's sort orders those), or when the thread's cancel flag is raised,
// with the records in no defined order.
template <typename Record>
bool SortRunByTime(std::span<Record> run) {
    // A NaN would pass for sorted among any neighbours.
    bool inOrder = true;
    for (size_t i = 0; i < run.size(); ++i) {
        if (std::isnan(run[i].playTime)) {
            return false;
        }
        inOrder = inOrder && (i == 0 || !(run[i].playTime < run[i - 1].playTime));
    }
    if (inOrder) {
        return true;
    }
    Keys keys(run.size());
    for (size_t i = 0; i < run.size(); ++i) {
        keys[i] = {run[i].playTime, i};
    }
    try {
        SortKeys(keys);
    } catch (const SortCancelled&) {
        return false;
    }
    if (CancelRequested()) {
        return false;
    }
    PutInKeyOrder(run, keys, keys.size());
    return true;
}

}  // namespace quorbel::time_order
