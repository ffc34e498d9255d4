// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/comment_record.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "convert/conversion_threads.h"
#include "platform/cancel_flag.h"

namespace quorbel {

uint32_t SwapRedBlue(int32_t fileColour) {
    const uint32_t v = static_cast<uint32_t>(fileColour);
    return ((v >> 16) & 0xFF) | ((v & 0xFF) << 16) | (v & 0xFF00);
}

namespace {

// Thrown out of a sort's comparison when the cancel flag is raised: the sort holds only keys, so leaving it half
// done loses nothing.
struct SortCancelled {};

// Checks the cancel flag once every 64 Ki calls: a few milliseconds of sorting, and no measurable cost.
void CheckCancelEvery(uint32_t& calls) {
    if ((++calls & 0xFFFF) == 0 && CancelRequested()) {
        throw SortCancelled{};
    }
}

// Moves list[from[i]] to position i for every i, following each cycle of the permutation once. The record to move
// next lies anywhere in the list: waiting for each in turn would dominate the sort, so records a few steps further
// along the cycle are fetched ahead.
template <typename Index>
void ApplyPermutation(std::span<CommentRecord> list, const std::vector<Index>& from) {
    constexpr int kAhead = 8;
    const auto fetch = [&list](size_t i) {
        const char* record = reinterpret_cast<const char*>(&list[i]);
        __builtin_prefetch(record);
        __builtin_prefetch(record + sizeof(CommentRecord) - 1);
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
        CommentRecord held = std::move(list[start]);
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

// The index breaks ties, so an unstable sort gives the stable order, without a buffer and faster.
bool EarlierOrFirst(const Key& a, const Key& b) {
    return a.playTime < b.playTime || (!(b.playTime < a.playTime) && a.index < b.index);
}

// Sorts the back half on a second thread while this one sorts the front half (times hold no NaN). Returns where the
// back half begins, or the number of keys, with the keys as they were, when the list is too short to gain from it
// or no thread runs; throws SortCancelled when the cancel flag is raised.
size_t SortKeysOnTwoThreads(std::vector<Key>& keys) {
    constexpr size_t kFewestKeys = size_t{1} << 16;
    if (keys.size() < kFewestKeys || !ConversionThreadsOn()) {
        return keys.size();
    }
    const size_t half = keys.size() / 2;
    const auto middle = keys.begin() + static_cast<std::ptrdiff_t>(half);
    const std::atomic<bool>* const flag = CurrentCancelFlag();
    bool backCancelled = false;
    const auto sortBack = [&] {
        BlockSignals();
        const CancelScope scope(flag);
        uint32_t calls = 0;
        try {
            std::sort(middle, keys.end(), [&](const Key& a, const Key& b) {
                CheckCancelEvery(calls);
                return EarlierOrFirst(a, b);
            });
        } catch (const SortCancelled&) {
            backCancelled = true;
        }
    };
    std::thread back;
    try {
        back = std::thread(sortBack);
    } catch (const std::system_error&) {
        return keys.size();
    }
    uint32_t calls = 0;
    bool frontCancelled = false;
    try {
        std::sort(keys.begin(), middle, [&](const Key& a, const Key& b) {
            CheckCancelEvery(calls);
            return EarlierOrFirst(a, b);
        });
    } catch (const SortCancelled&) {
        frontCancelled = true;
    }
    back.join();
    if (frontCancelled || backCancelled) {
        throw SortCancelled{};
    }
    return half;
}

// Where each place of the sorted list takes its record from, merging the sorted runs [0, middle) and
// [middle, end) of the keys (a whole sorted list when middle is its end) without a copy of the keys.
template <typename Index>
std::vector<Index> SourcesOf(const std::vector<Key>& keys, size_t middle) {
    std::vector<Index> from(keys.size());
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
void PutInKeyOrder(std::span<CommentRecord> list, std::vector<Key>& keys, size_t middle) {
    if (list.size() <= std::numeric_limits<uint32_t>::max()) {
        // Four-byte source positions keep the walk's own lookups in the cache, so the walk can run ahead.
        std::vector<uint32_t> from = SourcesOf<uint32_t>(keys, middle);
        std::vector<Key>().swap(keys);
        ApplyPermutation(list, from);
    } else {
        std::vector<size_t> from = SourcesOf<size_t>(keys, middle);
        std::vector<Key>().swap(keys);
        ApplyPermutation(list, from);
    }
}

}  // namespace

void SortCommentsByTime(CommentList& list) {
    const auto earlier = [](const CommentRecord& a, const CommentRecord& b) { return a.playTime < b.playTime; };
    if (std::is_sorted(list.begin(), list.end(), earlier)) {
        return;
    }
    std::vector<Key> keys(list.size());
    bool anyNan = false;
    for (size_t i = 0; i < list.size(); ++i) {
        keys[i] = {list[i].playTime, i};
        anyNan = anyNan || std::isnan(list[i].playTime);
    }
    const auto earlierKey = [](const Key& a, const Key& b) { return a.playTime < b.playTime; };
    uint32_t calls = 0;
    size_t middle = keys.size();
    try {
        if (anyNan) {
            // A NaN is neither earlier nor later than anything; only the merge keeps to a defined order then.
            std::stable_sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
                CheckCancelEvery(calls);
                return earlierKey(a, b);
            });
        } else if ((middle = SortKeysOnTwoThreads(keys)) == keys.size()) {
            std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
                CheckCancelEvery(calls);
                return EarlierOrFirst(a, b);
            });
        }
    } catch (const SortCancelled&) {
        return;
    }
    if (CancelRequested()) {
        return;
    }
    PutInKeyOrder(list, keys, middle);
}

bool SortRunByTime(std::span<CommentRecord> run) {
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
    std::vector<Key> keys(run.size());
    for (size_t i = 0; i < run.size(); ++i) {
        keys[i] = {run[i].playTime, i};
    }
    uint32_t calls = 0;
    try {
        std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
            CheckCancelEvery(calls);
            return EarlierOrFirst(a, b);
        });
    } catch (const SortCancelled&) {
        return false;
    }
    if (CancelRequested()) {
        return false;
    }
    PutInKeyOrder(run, keys, keys.size());
    return true;
}

}  // namespace quorbel
