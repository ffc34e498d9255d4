// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The conversion step of a task and of the local conversion.
#include <string>

#include "app/task_run.h"
#include "platform/outcome.h"

namespace quorbel {

// Converts the run's comment file into the same path + ".ssa" with the context's settings, reporting in the status
// line and the log, and records the script in the run. 0 when written; -1 when the subtitle file could not be written,
// the file was refused (declarations, an element with too many attributes), the thread's cancel flag stopped it, or the
// file, downloaded by the task, is no comment document (it stays for the user to see).
Outcome ConvertTaskComments(const StepContext& context, TaskRun& run, int newFormat);

// The same for a comment file on disk (the window's current comment file), which converts even when it is no comment
// document (to a script without events), as the local conversion always has.
Outcome ConvertLocalComments(const StepContext& context, const std::string& path, int newFormat);

}  // namespace quorbel
