// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The seam between the program's logic and the main window. Every worker reaches the user only through this
// interface; the Qt window carries each request out on the GUI thread and returns when it is done, the console
// programs print, and tests record every request and answer questions from a script.
#include <optional>
#include <string>
#include <vector>

#include "net/transfer_listeners.h"
#include "tasks/task_record.h"

namespace quorbel {

// Controls of the main window, by their ids.
enum class ControlId : int {
    StartButton = 1,
    AddressBox = 1000,
    ProgressBar = 1001,
    StatusLine = 1003,
    LogBox = 1004,
    AddButton = 1012,
    TabControl = 1017,
    UpdateSubtitlesButton = 1022,
    SettingsButton = 1023,
    ConvertLocalButton = 1024,
    JoinButton = 1029,
    Banner = 1037,
    SpeedDisplay = 1038,
};

enum class MessageButtons { Ok, OkCancel, YesNo };
enum class MessageAnswer { Ok, Cancel, Yes, No };

// A box owned by the main window is modal to it; one without owner leaves the window usable while the worker that
// asked waits for the answer.
enum class MessageOwner { MainWindow, NoOwner };

enum class TaskView { Running, Finished, Failed };

struct ClipboardText {
    bool opened = false;  // false: the clipboard could not be opened
    std::string text;     // empty when it holds no text
};

struct FileDialogOptions {
    std::string initialName;  // initial file name, folder included
    std::string filter;       // "XML Files (*.xml)|*.xml|All Files (*.*)|*.*||"
};

class WindowPort : public TransferFaultBox {
  public:
    virtual ~WindowPort() = default;

    // A front may put the error's text into words of its own.
    void ShowTransferFault(const TransferFault& fault) override {
        ShowMessage(fault.text, fault.caption, MessageButtons::Ok, MessageOwner::NoOwner);
    }

    // The log box shows the whole text, scrolled so that its last line is visible.
    virtual void ShowLogText(const std::string& wholeLog) = 0;
    virtual void SetStatusText(const std::string& text) = 0;
    // Progress bar, 0..100.
    virtual void SetProgress(int percent) = 0;
    virtual void SetCaption(const std::string& text) = 0;
    virtual void EnableControl(ControlId id, bool enabled) = 0;
    virtual std::string AddressBoxText() = 0;

    // Timer 1: once a second the window runs the speed tick and shows its text.
    virtual void StartSpeedTimer() = 0;
    virtual void StopSpeedTimer() = 0;

    // Refills one task page from its list; the window reads the list under the task-list lock.
    virtual void RefreshTaskView(TaskView view) = 0;
    // The first selected row of the finished page, -1 when none.
    virtual int SelectedFinishedRow() = 0;

    // A message box; an empty caption is the system's default caption. Returns the button pressed.
    virtual MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageButtons buttons,
                                      MessageOwner owner) = 0;
    // The save-name confirmation: caption pageUrl, edit box saveName; OK stores the edited name into saveName.
    virtual void ConfirmSaveName(TaskRecord& record) = 0;
    virtual ClipboardText ReadClipboardText() = 0;
    // File dialogs without owner window. Opening returns the chosen paths in the dialog's order, none when cancelled.
    virtual std::vector<std::string> ChooseFilesToOpen(const FileDialogOptions& options) = 0;
    virtual std::optional<std::string> ChooseFileToSave(const FileDialogOptions& options) = 0;

    // The runner ran out of tasks after running some: how many finished and how many failed. A front may tell the
    // user; the default does nothing.
    virtual void QueueEnded(int finished, int failed) {
        static_cast<void>(finished);
        static_cast<void>(failed);
    }
};

}  // namespace quorbel
