// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Converting comment files already on disk.
#include "app/session.h"

namespace quorbel {

// The button "仅转换本地字幕" on the window thread: asks for comment files and queues them. Returns whether the
// conversion thread is to be started (false when the dialog was cancelled).
bool QueueLocalFiles(Session& session);

// The button "仅转换本地字幕", on the window thread: claims the local conversion and disables the controls it holds
// (so that Start cannot slip in while its file dialog is open) until ReleaseLocalConversion. False (nothing changed)
// while the runner or the local conversion is claimed.
bool ClaimLocalConversion(Session& session);
// The conversion has ended or never started: its controls come back and the claim goes.
void ReleaseLocalConversion(Session& session);

// The conversion thread: converts every queued file in turn. Returns 0.
int ConvertLocalFiles(Session& session);

}  // namespace quorbel
