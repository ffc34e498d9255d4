#pragma once
// The steps a download task goes through, passed to intake and the runner as collaborators so that each can be run
// with fakes; RealTaskSteps binds the program's own. Each step sees its context and hands what it made to the next
// through the task's run.
#include <functional>
#include <string>

#include "app/task_run.h"
#include "tasks/task_record.h"

namespace quorbel {

struct TaskSteps {
    // ResolveVideoPage: fills the task from its page. 0 on success, -1 on failure.
    std::function<int(const std::string& pageUrl, const std::string& serverAddress, const StepContext& context,
                      TaskRecord& task)>
        resolve;
    // DownloadTaskFiles: saves the comment file (and the video) and records them in the run.
    std::function<int(const StepContext& context, TaskRun& run)> download;
    // ConvertTaskComments: converts the run's comment file.
    std::function<int(const StepContext& context, TaskRun& run)> convert;
    // After a successful conversion (may be empty): the video moved into the container of the download options.
    // Never fails the task.
    std::function<int(const StepContext& context, TaskRun& run)> remux;
};

// ResolveVideoPage, DownloadTaskFiles, ConvertTaskComments (in the format of the task's player) and RemuxTaskVideo.
TaskSteps RealTaskSteps();

}  // namespace quorbel
