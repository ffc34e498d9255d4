// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's pixel numbers grow with the UI font: one factor, 1 at the default font, so that a larger font
// (or the larger font of a high-resolution screen) never clips a text, and the window is placed inside the screen.
#include <QFont>
#include <QRect>
#include <vector>

#include "ui/quorbel_dlg.h"

namespace quorbel {

// The UI font's height against the default font (9 points at 96 dots per inch, the same family), never below 1:
// a smaller font keeps the layout as it is. Rounded to hundredths so that nearly equal fonts give exactly 1.
double WindowScale(const QFont& uiFont);

// A pixel number of the layout at that scale.
int Scaled(int pixels, double scale);

// LayoutPlan with every pixel number multiplied by scale; exactly LayoutPlan at scale 1.
std::vector<ControlPlace> ScaledLayoutPlan(int width, int height, double scale);

// The window's rectangle (frame included) moved into the available area, and shrunk to it when it is larger.
QRect FitInside(const QRect& window, const QRect& available);

}  // namespace quorbel
