// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where each comment goes: style, lines, lane, screen positions, and the event lines written for it.
#include <string_view>

#include "convert/subtitle_converter.h"

namespace quorbel {

// Writes the events of one comment (a working copy, which a back-off cut shortens) and marks its lanes. Writes
// nothing and changes no lane for a size outside 1..768 or without lanes, a time that cannot be written, a text
// without a non-empty line, a mode of no kind or a kind switched off.
void PlaceComment(SubtitleConverter& converter, CommentRecord& record);

// r - 1 for a text beginning with r >= 1 blanks (U+0020 or U+3000), else 0.
int LeadingIndent(std::u16string_view text);

}  // namespace quorbel
