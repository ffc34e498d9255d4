#pragma once
// The three steps a download task goes through, passed to intake and the runner as collaborators so that each can
// be run with fakes; RealTaskSteps binds the program's own.
#include <functional>
#include <string>

#include "app/main_window_state.h"
#include "tasks/intake.h"
#include "tasks/task_record.h"

namespace quorbel {

struct TaskSteps {
    // ResolveVideoPage: fills the task from its page. 0 on success, -1 on failure.
    std::function<int(const std::string& pageUrl, const std::string& serverAddress, MainWindowState& window,
                      TaskRecord& task)>
        resolve;
    // DownloadTaskFiles: saves the comment file (and the video) and sets the current comment file.
    std::function<int(MainWindowState& window, TaskRecord& task)> download;
    // ConvertTaskComments: converts the current comment file.
    std::function<int(MainWindowState& window, int newFormat)> convert;
    // After a successful conversion (may be empty): the video moved into the container of the download options.
    // Never fails the task.
    std::function<int(MainWindowState& window, const TaskRecord& task)> remux;
};

// ResolveVideoPage, DownloadTaskFiles, ConvertTaskComments and RemuxTaskVideo.
TaskSteps RealTaskSteps();

bool IntakeTask(MainWindowState& window, const std::string& text, IntakePath path, const TaskSteps& steps);
bool StartDownloads(MainWindowState& window, const TaskSteps& steps);
int AddTaskFromClipboard(MainWindowState& window, const TaskSteps& steps);
int RunTaskQueue(MainWindowState& window, const TaskSteps& steps);

}  // namespace quorbel
