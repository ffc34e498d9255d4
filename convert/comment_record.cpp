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
#include "convert/time_order.h"
#include "platform/cancel_flag.h"

namespace quorbel {

uint32_t SwapRedBlue(int32_t fileColour) {
    const uint32_t v = static_cast<uint32_t>(fileColour);
    return ((v >> 16) & 0xFF) | ((v & 0xFF) << 16) | (v & 0xFF00);
}

namespace {

using time_order::CheckCancelEvery;
using time_order::Key;
using time_order::Keys;
using time_order::SortCancelled;

// Sorts the back half on a second thread while this one sorts the front half (times hold no NaN). Returns where the
// back half begins, or the number of keys, with the keys as they were, when the list is too short to gain from it
// or no thread runs; throws SortCancelled when the cancel flag is raised.
size_t SortKeysOnTwoThreads(Keys& keys) {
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
        try {
            time_order::SortKeys(std::span<Key>(middle, keys.end()));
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
    bool frontCancelled = false;
    try {
        time_order::SortKeys(std::span<Key>(keys.begin(), middle));
    } catch (const SortCancelled&) {
        frontCancelled = true;
    }
    back.join();
    if (frontCancelled || backCancelled) {
        throw SortCancelled{};
    }
    return half;
}

}  // namespace

void SortCommentsByTime(CommentList& list) {
    const auto earlier = [](const CommentRecord& a, const CommentRecord& b) { return a.playTime < b.playTime; };
    if (std::is_sorted(list.begin(), list.end(), earlier)) {
        return;
    }
    Keys keys(list.size());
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
            time_order::SortKeys(keys);
        }
    } catch (const SortCancelled&) {
        return;
    }
    if (CancelRequested()) {
        return;
    }
    time_order::PutInKeyOrder(std::span<CommentRecord>(list), keys, middle);
}

}  // namespace quorbel
