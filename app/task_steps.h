// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The steps a download task goes through, each ending in an Outcome, passed to intake and the runner as collaborators
// so that each can be run with fakes; RealTaskSteps binds the program's own. Each step sees its context and hands what
// it made to the next through the task's run.
#include <functional>
#include <string>

#include "app/task_run.h"
#include "platform/outcome.h"
#include "tasks/task_record.h"

namespace quorbel {

struct TaskSteps {
    // ResolveVideoPage: fills the task from its page.
    std::function<Outcome(const std::string& pageUrl, const std::string& serverAddress, const StepContext& context,
                          TaskRecord& task)>
        resolve;
    // DownloadTaskFiles: saves the comment file (and the video) and records them in the run.
    std::function<Outcome(const StepContext& context, TaskRun& run)> download;
    // ConvertTaskComments: converts the run's comment file.
    std::function<Outcome(const StepContext& context, TaskRun& run)> convert;
    // After a successful conversion (may be empty): the video moved into the container of the download options.
    // Never fails the task; a failure is counted in the session's remuxesFailed.
    std::function<Outcome(const StepContext& context, TaskRun& run)> remux;
};

// ResolveVideoPage, DownloadTaskFiles, ConvertTaskComments (in the format of the task's player) and RemuxTaskVideo.
TaskSteps RealTaskSteps();

}  // namespace quorbel
