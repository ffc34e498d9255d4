// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A message box is made as wide as its caption needs, so the window manager never cuts the caption to "…": the
// captions carry half of what a box says ("一定要选是，否则保存不了视频字幕我可不负责哦~").
class QApplication;
class QMessageBox;

namespace quorbel {

// The width a box needs for its caption beside the title bar's icon and buttons, at most the available screen's.
int CaptionWidth(const QMessageBox& box);

// Widens every message box of the application, as it is shown, to its CaptionWidth.
void KeepMessageBoxCaptionsWhole(QApplication& application);

}  // namespace quorbel
