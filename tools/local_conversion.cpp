// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/local_conversion.h"

#include <filesystem>
#include <optional>

#include "app/conversion_step.h"
#include "app/session_task_file.h"
#include "platform/paths.h"
#include "platform/save_folder.h"

namespace quorbel {
namespace {

// The controls disabled while a local conversion holds the window.
constexpr ControlId kBusyControls[] = {ControlId::AddressBox, ControlId::StartButton, ControlId::SettingsButton,
                                       ControlId::ConvertLocalButton};

// Returns a copy of the front path but leaves it queued; ConvertLocalFiles pops it only after
// converting it, under the same mutex.
std::optional<std::string> FrontOfQueue(Session& session) {
    std::lock_guard lock(session.localQueueMutex);
    if (session.localQueue.empty()) {
        return std::nullopt;
    }
    return session.localQueue.front();
}

void EnableBusyControls(Session& session, bool enabled) {
    for (const ControlId id : kBusyControls) {
        session.reporting.EnableControl(id, enabled);
    }
}

}  // namespace

bool ClaimLocalConversion(Session& session) {
    // exchange sets the flag and reports its old value in one step, so two clicks cannot both
    // claim. While the runner holds its claim, the flag is left untouched.
    if (session.runnerClaimed || session.localConversionClaimed.exchange(true)) {
        return false;
    }
    EnableBusyControls(session, false);
    return true;
}

void ReleaseLocalConversion(Session& session) {
    EnableBusyControls(session, true);
    session.localConversionClaimed = false;
}

bool QueueLocalFiles(Session& session) {
    // The dialog starts in the folder of the files chosen last, else in the save folder, with no name filled in.
    std::string folder;
    {
        std::lock_guard lock(session.localQueueMutex);
        folder = session.lastLocalFolder;
    }
    if (folder.empty()) {
        folder = ResolveSaveFolder(session.settings.Get().defaultSaveFolder);
    }
    const std::vector<std::string> paths =
        session.window.ChooseFilesToOpen({JoinPath(folder, ""), "XML Files (*.xml)|*.xml|All Files (*.*)|*.*||"});
    if (paths.empty()) {
        return false;
    }
    std::lock_guard lock(session.localQueueMutex);
    // The next dialog opens in the folder of the first chosen file.
    session.lastLocalFolder = std::filesystem::path(paths.front()).parent_path().string();
    // Files are appended, so paths chosen while a conversion runs join the queue that loop is
    // already draining.
    session.localQueue.insert(session.localQueue.end(), paths.begin(), paths.end());
    return true;
}

int ConvertLocalFiles(Session& session) {
    EnableBusyControls(session, false);
    session.reporting.ClearLog();
    // The loop ends only when the queue is found empty, so files added during a run are converted
    // by the same run.
    while (const std::optional<std::string> path = FrontOfQueue(session)) {
        session.reporting.SetCurrentCommentFile(*path);
        session.reporting.SetCaption(*path + " - 新年快乐");
        session.reporting.AppendLog("=========" + *path + " start=========\r\n");
        if (!ConvertLocalComments(StepContextOf(session), *path, session.settings.Get().newFormat)) {
            session.reporting.AppendLog("任务没有完成！\r\n");
        }
        {
            std::lock_guard lock(session.localQueueMutex);
            session.localQueue.pop_front();
        }
        // After each file, not once at the end, the three task views are redrawn and the task file
        // is saved.
        session.window.RefreshTaskView(TaskView::Running);
        session.window.RefreshTaskView(TaskView::Finished);
        session.window.RefreshTaskView(TaskView::Failed);
        SaveTaskFile(session);
    }
    session.reporting.SetStatusText("");
    session.reporting.SetProgress(0);
    // Only the controls come back here; the claim flag is cleared by ReleaseLocalConversion.
    EnableBusyControls(session, true);
    return 0;
}

}  // namespace quorbel
