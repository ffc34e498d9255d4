// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sizes given in dialog units, converted with the dialog's font: x × average character width / 4,
// y × character height / 8.
#include <QFont>
#include <QSize>

namespace quorbel {

struct DialogUnits {
    explicit DialogUnits(const QFont& font);
    int X(int units) const { return units * averageWidth / 4; }
    int Y(int units) const { return units * height / 8; }
    QSize Size(int width, int height) const { return {X(width), Y(height)}; }

    int averageWidth;
    int height;
};

}  // namespace quorbel
