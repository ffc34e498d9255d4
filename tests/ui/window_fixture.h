// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A main window over a fresh program folder, with recorders in place of the workers and of the desktop.
#include <QTemporaryDir>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ui/quorbel_dlg.h"

namespace quorbel::testing {

// The recorders and the test share one log through a shared pointer; every access to calls holds
// the mutex.
struct ActionLog {
    std::mutex mutex;
    std::vector<std::string> calls;  // "startDownloads <address box>", "runTaskQueue", "openFile <path> <folder>", ...
    // The answer the recorded startDownloads gives, so a test can make a start fail.
    bool startDownloadsResult = true;

    void Add(std::string call) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
    // Returns a copy, so a test can compare it while recording goes on.
    std::vector<std::string> Calls() {
        std::lock_guard lock(mutex);
        return calls;
    }
};

// Each recorder captures the shared log and so keeps it alive as long as the actions are. Every
// recorder returns 0, except queueLocalFiles, which returns false.
inline ButtonActions RecordingActions(std::shared_ptr<ActionLog> log) {
    ButtonActions actions;
    actions.startDownloads = [log](Session& state) {
        log->Add("startDownloads " + state.window.AddressBoxText());
        return log->startDownloadsResult;
    };
    actions.runTaskQueue = [log](Session&) {
        log->Add("runTaskQueue");
        return 0;
    };
    actions.addTaskFromClipboard = [log](Session&) {
        log->Add("addTaskFromClipboard");
        return 0;
    };
    // The addresses are joined with spaces: {"a", "b"} is logged as "addTasks a b".
    actions.addTasks = [log](Session&, const std::vector<std::string>& addresses) {
        std::string call = "addTasks";
        for (const std::string& address : addresses) {
            call += " " + address;
        }
        log->Add(call);
        return 0;
    };
    actions.queueLocalFiles = [log](Session&) {
        log->Add("queueLocalFiles");
        return false;
    };
    // Records nothing.
    actions.convertLocalFiles = [](Session&) { return 0; };
    actions.updateSubtitles = [log](Session&) {
        log->Add("updateSubtitles");
        return 0;
    };
    // Takes ownership of the request and logs only its video paths.
    actions.joinVideos = [log](std::unique_ptr<JoinRequest> request) {
        std::string call = "joinVideos";
        for (const std::string& path : request->videoPaths) {
            call += " " + path;
        }
        log->Add(call);
        return 0;
    };
    // Workers run at once on the GUI thread, so a test sees their calls in order.
    actions.startWorker = [](std::function<void()> work) { work(); };
    return actions;
}

inline DesktopShell RecordingShell(std::shared_ptr<ActionLog> log) {
    // The three handlers fill DesktopShell in declaration order: open a file, show it in its
    // folder, open a folder.
    return {[log](const std::string& file, const std::string& folder) { log->Add("openFile " + file + " " + folder); },
            [log](const std::string& file) { log->Add("showInFolder " + file); },
            [log](const std::string& folder) { log->Add("openFolder " + folder); }};
}

// folder is declared before log and window, so it is constructed first and its path is valid when
// window's initializer reads it; it is destroyed last, after the window.
struct WindowFixture {
    WindowFixture()
        : log(std::make_shared<ActionLog>()),
          window(std::make_unique<CQuorbelDlg>(folder.path().toStdString(), SiteConfig{}, RecordingActions(log),
                                               RecordingShell(log))) {}

    // Saves into the fixture's own folder.
    TaskRecord Task(const std::string& url, const std::string& name = "name") {
        TaskRecord task;
        task.pageUrl = url;
        task.saveName = name;
        task.saveFolder = folder.path().toStdString();
        return task;
    }

    QTemporaryDir folder;
    std::shared_ptr<ActionLog> log;
    std::unique_ptr<CQuorbelDlg> window;
};

}  // namespace quorbel::testing
