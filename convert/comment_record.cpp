#include "convert/comment_record.h"

#include <algorithm>

namespace quorbel {

uint32_t SwapRedBlue(int32_t fileColour) {
    const uint32_t v = static_cast<uint32_t>(fileColour);
    return ((v >> 16) & 0xFF) | ((v & 0xFF) << 16) | (v & 0xFF00);
}

void SortCommentsByTime(CommentList& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const CommentRecord& a, const CommentRecord& b) { return a.playTime < b.playTime; });
}

}  // namespace quorbel
