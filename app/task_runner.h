// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "app/session.h"
#include "app/task_steps.h"

namespace quorbel {

// The runner thread: works the running list off from the front until it is empty. Returns 0.
int RunTaskQueue(Session& session, const TaskSteps& steps = RealTaskSteps());

// Start, on the window thread: claims the runner and disables Start and the local conversion until ReleaseStart.
// False (nothing changed) while the runner or the local conversion is claimed.
bool ClaimStart(Session& session);
// The Start worker has ended (the runner, or intake alone): Start and the local conversion come back, the claim goes.
void ReleaseStart(Session& session);

}  // namespace quorbel
