#include "app/task_steps.h"

#include "app/conversion_step.h"
#include "app/task_download.h"
#include "app/video_page.h"
#include "app/video_remux_step.h"
#include "app/task_runner.h"

namespace quorbel {

TaskSteps RealTaskSteps() {
    return {ResolveVideoPage, DownloadTaskFiles, ConvertTaskComments, RemuxTaskVideo};
}

bool IntakeTask(Session& session, const std::string& text) {
    return IntakeTask(session, text, RealTaskSteps());
}

bool StartDownloads(Session& session) {
    return StartDownloads(session, RealTaskSteps());
}

int AddTaskFromClipboard(Session& session) {
    return AddTaskFromClipboard(session, RealTaskSteps());
}

int RunTaskQueue(Session& session) {
    return RunTaskQueue(session, RealTaskSteps());
}

}  // namespace quorbel
