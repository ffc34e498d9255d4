// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Task intake: a page address becomes a queued task.
#include <string>
#include <vector>

#include "app/session.h"
#include "app/task_steps.h"

namespace quorbel {

// The shared steps of the Start and Add paths. Returns false only when the text holds no "http://" (the message
// was shown, nothing was committed).
bool IntakeTask(Session& session, const std::string& text, const TaskSteps& steps = RealTaskSteps());

// The Start button, on the window thread: intake of the address box when the running list is empty and the box is
// not. Returns whether the runner is to be started (every case but a refused address).
bool StartDownloads(Session& session, const TaskSteps& steps = RealTaskSteps());

// The Add button, on the window thread: disables the address box and the Add button until AddTaskFromClipboard
// gives them back.
void HoldAddControls(Session& session);

// The Add thread: reads the clipboard (the address box when the clipboard cannot be opened), re-enables the address
// box and the Add button, runs intake. HoldAddControls disabled both before it started. Returns 0.
int AddTaskFromClipboard(Session& session, const TaskSteps& steps = RealTaskSteps());

// Addresses from outside the window (its command line, a drop), on a worker: each runs intake as an added address
// does, in order, then the address box and the Add button come back. HoldAddControls disabled both before it
// started. Returns 0.
int AddTasks(Session& session, const std::vector<std::string>& addresses, const TaskSteps& steps = RealTaskSteps());

}  // namespace quorbel
