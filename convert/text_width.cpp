// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/text_width.h"

namespace quorbel {

// For "ab中" at size 24, two units are below 0x80 (a = 2) and one is not (b = 1), giving 2·12 + 24
// = 48, plus SpacingOf(24) for each of the two gaps between the three units.
int MeasureTextWidth(const SubtitleConverter& converter, int size, std::u16string_view text) {
    size_t narrow = 0;
    for (char16_t unit : text) {
        narrow += unit < 0x80 ? 1 : 0;
    }
    const double a = static_cast<double>(narrow);
    const double b = static_cast<double>(text.size() - narrow);
    const double width = a * size * 0.5 + b * size + SpacingOf(converter, size) * (a + b - 1.0);
    // Truncates toward zero, so a fractional spacing never rounds the estimate up.
    return TruncToInt(width);
}

}  // namespace quorbel
