/*
 * Binds the program's own resolve, download, convert and remux functions into a TaskSteps. Each
 * entry point without a steps argument then forwards to its overload that takes one, building a
 * fresh TaskSteps on every call.
 */
#include "tasks/task_steps.h"

#include "convert/conversion_step.h"
#include "net/task_download.h"
#include "net/video_page.h"
#include "net/video_remux_step.h"
#include "tasks/task_runner.h"

namespace quorbel {

TaskSteps RealTaskSteps() {
    // Aggregate initialisation follows the member order of TaskSteps (resolve, download, convert,
    // remux), so this list must keep that order.
    return {ResolveVideoPage, DownloadTaskFiles, ConvertTaskComments, RemuxTaskVideo};
}

bool IntakeTask(MainWindowState& window, const std::string& text, IntakePath path) {
    return IntakeTask(window, text, path, RealTaskSteps());
}

bool StartDownloads(MainWindowState& window) {
    return StartDownloads(window, RealTaskSteps());
}

int AddTaskFromClipboard(MainWindowState& window) {
    return AddTaskFromClipboard(window, RealTaskSteps());
}

int RunTaskQueue(MainWindowState& window) {
    return RunTaskQueue(window, RealTaskSteps());
}

}  // namespace quorbel
