// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Filters that leave comments out before any layout places them: blocked words, blocked patterns (RE2, linear
// time, so no pattern can hang a conversion) and repeats merged into one comment that carries their count.
#include <string>
#include <string_view>
#include <vector>

#include "convert/comment_record.h"
#include "convert/layout_options.h"

namespace quorbel {

struct FilterCounts {
    size_t blocked = 0;  // left out by a word or a pattern
    size_t merged = 0;   // left out as a repeat of a comment shown shortly before
};

// Filters the time-sorted list in place by the options' filters; the order of the rest is kept. False, with the
// reason in *failure, when a block file cannot be read or holds a pattern RE2 rejects; the list is unchanged then.
// `keptFrom`, when given, receives the index each kept comment had in the list.
bool FilterComments(CommentList& list, const LayoutOptions& options, std::string* failure = nullptr,
                    FilterCounts* counts = nullptr, std::vector<size_t>* keptFrom = nullptr);

// The text that a comment shown once for `count` repeats carries: the text, then " ×count".
std::u16string WithRepeatCount(std::u16string_view text, size_t count);

}  // namespace quorbel
