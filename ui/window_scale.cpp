// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window_scale.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace quorbel {

namespace {

// The default UI font, 9 points, in pixels at 96 dots per inch: the size the layout's numbers were made for.
constexpr int kDefaultFontPixels = 12;

}  // namespace

double WindowScale(const QFont& uiFont) {
    QFont reference(uiFont);
    reference.setPixelSize(kDefaultFontPixels);
    const double referenceHeight = QFontMetricsF(reference).height();
    if (referenceHeight <= 0) {
        return 1.0;
    }
    const double scale = std::round(QFontMetricsF(uiFont).height() / referenceHeight * 100.0) / 100.0;
    return std::max(1.0, scale);
}

int Scaled(int pixels, double scale) {
    return static_cast<int>(std::lround(pixels * scale));
}

// The layout of the client area shrunk by the scale, blown up again: a number the layout adds to or takes from
// the client size grows by the scale, and the client size itself stays what it is (up to rounding).
std::vector<ControlPlace> ScaledLayoutPlan(int width, int height, double scale) {
    if (scale == 1.0) {
        return LayoutPlan(width, height);
    }
    std::vector<ControlPlace> plan = LayoutPlan(static_cast<int>(width / scale), static_cast<int>(height / scale));
    for (ControlPlace& place : plan) {
        const QRect& r = place.rect;
        const int left = Scaled(r.x(), scale);
        const int top = Scaled(r.y(), scale);
        place.rect = QRect(left, top, Scaled(r.x() + r.width(), scale) - left, Scaled(r.y() + r.height(), scale) - top);
    }
    return plan;
}

QRect FitInside(const QRect& window, const QRect& available) {
    QRect fitted(window.topLeft(), window.size().boundedTo(available.size()));
    fitted.moveLeft(std::clamp(fitted.left(), available.left(), available.right() + 1 - fitted.width()));
    fitted.moveTop(std::clamp(fitted.top(), available.top(), available.bottom() + 1 - fitted.height()));
    return fitted;
}

}  // namespace quorbel
