// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the main window opens and how small it may get: never larger than the available screen, always inside it,
// and, when the option "remember_window_geometry" of quorbel-options.conf is on, where and as large as it was
// closed ("window_geometry = x,y,width,height": the frame's position, the client size). A dialog taller or wider
// than the screen at a large scale keeps its buttons on it by scrolling its content.
#include <QRect>
#include <optional>

#include "settings/options_store.h"

class QScrollArea;
class QWidget;

namespace quorbel {

// The saved place while the option is on and the value is whole; else nothing.
std::optional<QRect> SavedWindowGeometry(const OptionsStore& options);

// Writes the place into the options file while the option is on; otherwise writes nothing.
void SaveWindowGeometry(OptionsStore& options, const QRect& geometry);

// The minimum of the whole window (frame included) at the window's scale, bounded by the available screen; then, on
// the first show, the saved place and the available screen.
void PlaceMainWindow(QWidget& window, const OptionsStore& options, QSize minimumWithFrame, bool firstShow);

// Sizes `scroll`, which holds all of the dialog's content but its buttons, to show the whole content where the
// available screen has room for it, frame included, and no more than that where it has not. Call before each show.
void FitScrolledDialog(QWidget& dialog, QScrollArea& scroll);

}  // namespace quorbel
