#include "convert/comment_record.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorbel {

uint32_t SwapRedBlue(int32_t fileColour) {
    const uint32_t v = static_cast<uint32_t>(fileColour);
    return ((v >> 16) & 0xFF) | ((v & 0xFF) << 16) | (v & 0xFF00);
}

void SortCommentsByTime(CommentList& list) {
    const auto earlier = [](const CommentRecord& a, const CommentRecord& b) { return a.playTime < b.playTime; };
    if (std::is_sorted(list.begin(), list.end(), earlier)) {
        return;
    }
    // Sorting small keys and then moving each record once is much cheaper than merging whole records.
    struct Key {
        double playTime;
        size_t index;
    };
    std::vector<Key> keys(list.size());
    bool anyNan = false;
    for (size_t i = 0; i < list.size(); ++i) {
        keys[i] = {list[i].playTime, i};
        anyNan = anyNan || std::isnan(list[i].playTime);
    }
    const auto earlierKey = [](const Key& a, const Key& b) { return a.playTime < b.playTime; };
    if (anyNan) {
        // A NaN is neither earlier nor later than anything; only the merge keeps to a defined order then.
        std::stable_sort(keys.begin(), keys.end(), earlierKey);
    } else {
        // The index breaks ties, so the unstable sort gives the stable order, without a buffer and faster.
        std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
            return earlierKey(a, b) || (!earlierKey(b, a) && a.index < b.index);
        });
    }
    // Position i receives record keys[i].index; follow each cycle of that permutation once.
    std::vector<bool> done(list.size(), false);
    for (size_t start = 0; start < list.size(); ++start) {
        if (done[start] || keys[start].index == start) {
            continue;
        }
        CommentRecord held = std::move(list[start]);
        size_t at = start;
        while (keys[at].index != start) {
            list[at] = std::move(list[keys[at].index]);
            done[at] = true;
            at = keys[at].index;
        }
        list[at] = std::move(held);
        done[at] = true;
    }
}

}  // namespace quorbel
