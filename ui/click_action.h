// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A click on a widget that is no button (the banner) runs an action.
#include <functional>

class QWidget;

namespace quorbel {

// A left-button click (pressed and released inside the widget) runs the action.
void RunOnClick(QWidget& widget, std::function<void()> action);

}  // namespace quorbel
