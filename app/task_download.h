#pragma once
// The download step of a task: the comment file, then the video when asked.
#include "app/task_run.h"

namespace quorbel {

// Saves the comment file (renaming on collisions) and records it in the run, then runs the video step when
// downloadVideo is set. 0 on success, -1 on failure (logged).
int DownloadTaskFiles(const StepContext& context, TaskRun& run);

}  // namespace quorbel
