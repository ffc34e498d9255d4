// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialog_units.h"

#include <QFontMetrics>

namespace quorbel {

// The average width is measured over the Latin letters, the way the dialog platform measures its base unit,
// rather than taken from the font's own figure, which CJK fonts set to a full-width character.
DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    averageWidth = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    height = metrics.height();
}

}  // namespace quorbel
