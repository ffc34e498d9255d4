#pragma once
// The three steps a download task goes through, passed to intake and the runner as collaborators so that each can
// be run with fakes; RealTaskSteps binds the program's own.
#include <functional>
#include <string>

#include "app/session.h"
#include "tasks/task_record.h"

namespace quorbel {

struct TaskSteps {
    // ResolveVideoPage: fills the task from its page. 0 on success, -1 on failure.
    std::function<int(const std::string& pageUrl, const std::string& serverAddress, Session& session, TaskRecord& task)>
        resolve;
    // DownloadTaskFiles: saves the comment file (and the video) and sets the current comment file.
    std::function<int(Session& session, TaskRecord& task)> download;
    // ConvertTaskComments: converts the current comment file.
    std::function<int(Session& session, int newFormat)> convert;
    // After a successful conversion (may be empty): the video moved into the container of the download options.
    // Never fails the task.
    std::function<int(Session& session, const TaskRecord& task)> remux;
};

// ResolveVideoPage, DownloadTaskFiles, ConvertTaskComments and RemuxTaskVideo.
TaskSteps RealTaskSteps();

}  // namespace quorbel
