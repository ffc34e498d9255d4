#include "tools/local_conversion.h"

#include <filesystem>
#include <optional>

#include "convert/conversion_step.h"
#include "tasks/task_file.h"

namespace quorbel {
namespace {

constexpr ControlId kBusyControls[] = {ControlId::AddressBox, ControlId::StartButton, ControlId::SettingsButton,
                                       ControlId::ConvertLocalButton};

std::optional<std::string> FrontOfQueue(MainWindowState& window) {
    std::lock_guard lock(window.localQueueMutex);
    if (window.localQueue.empty()) {
        return std::nullopt;
    }
    return window.localQueue.front();
}

void EnableBusyControls(MainWindowState& window, bool enabled) {
    for (const ControlId id : kBusyControls) {
        window.reporting.EnableControl(id, enabled);
    }
}

}  // namespace

bool QueueLocalFiles(MainWindowState& window) {
    std::error_code error;
    const std::string currentFolder = std::filesystem::current_path(error).string();
    // The dialog proposes the name "file" glued to the folder's path, as the window always has.
    const std::vector<std::string> paths =
        window.window.ChooseFilesToOpen({currentFolder + "file", "XML Files (*.xml)|*.xml|All Files (*.*)|*.*||"});
    if (paths.empty()) {
        return false;
    }
    std::lock_guard lock(window.localQueueMutex);
    window.localQueue.insert(window.localQueue.end(), paths.begin(), paths.end());
    return true;
}

int ConvertLocalFiles(MainWindowState& window) {
    EnableBusyControls(window, false);
    window.reporting.ClearLog();
    while (const std::optional<std::string> path = FrontOfQueue(window)) {
        window.reporting.SetCurrentCommentFile(*path);
        window.reporting.SetCaption(*path + " - 新年快乐");
        window.reporting.AppendLog("=========" + *path + " start=========\r\n");
        if (ConvertTaskComments(window, window.settings.Get().newFormat) == -1) {
            window.reporting.AppendLog("任务没有完成！\r\n");
        }
        {
            std::lock_guard lock(window.localQueueMutex);
            window.localQueue.pop_front();
        }
        window.window.RefreshTaskView(TaskView::Running);
        window.window.RefreshTaskView(TaskView::Finished);
        window.window.RefreshTaskView(TaskView::Failed);
        SaveTaskFile(window);
    }
    window.reporting.SetStatusText("");
    window.reporting.SetProgress(0);
    EnableBusyControls(window, true);
    return 0;
}

}  // namespace quorbel
