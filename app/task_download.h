// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The download step of a task: the comment file, then the video when asked.
#include "app/task_run.h"
#include "platform/outcome.h"

namespace quorbel {

// Saves the comment file (renaming on collisions) and records it in the run, then runs the video step when
// downloadVideo is set. A failure is logged; Reported when a transfer failed after the retry box, CannotWrite when
// no name could be written, else Network (or what the video step returned).
Outcome DownloadTaskFiles(const StepContext& context, TaskRun& run);

}  // namespace quorbel
