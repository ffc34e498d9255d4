// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The converter's estimate of how wide a text is drawn.
#include <string_view>

#include "convert/subtitle_converter.h"

namespace quorbel {

// Half the size per UTF-16 unit below 0x80, the whole size per other unit (a character outside the BMP counts
// twice), plus SpacingOf(size) between units, truncated; an empty text gives -SpacingOf(size).
int MeasureTextWidth(const SubtitleConverter& converter, int size, std::u16string_view text);

// MeasureTextWidth of the line's text, taken from the line when it was measured already.
inline int LineWidth(const SubtitleConverter& converter, int size, const CommentLine& line) {
    return line.measured ? line.width : MeasureTextWidth(converter, size, line.text);
}

}  // namespace quorbel
