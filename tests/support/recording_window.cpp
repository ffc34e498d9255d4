// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/recording_window.h"

namespace quorbel::testing {
namespace {

// The names written between the brackets of a message line; "?" comes only for a value outside the
// three enumerators.
const char* ButtonsName(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::Ok:
            return "OK";
        case MessageButtons::OkCancel:
            return "OKCancel";
        case MessageButtons::YesNo:
            return "YesNo";
    }
    return "?";
}

// The word written after "refresh " in the transcript, as in "refresh running".
const char* ViewName(TaskView view) {
    switch (view) {
        case TaskView::Running:
            return "running";
        case TaskView::Finished:
            return "finished";
        case TaskView::Failed:
            return "failed";
    }
    return "?";
}

}  // namespace

// Takes no lock of its own because every caller already holds mutex_. std::mutex is not recursive,
// so locking here would deadlock.
void RecordingWindow::Record(std::string line) {
    transcript_.push_back(std::move(line));
}

// Returns a copy taken under the lock, so a test can read it while a worker thread is still
// recording.
std::vector<std::string> RecordingWindow::Transcript() const {
    std::lock_guard lock(mutex_);
    return transcript_;
}

std::vector<std::string> RecordingWindow::Requests(const std::string& prefix) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    for (const auto& line : transcript_) {
        // A prefix match only at position 0: "status: " picks every status line, and an empty
        // prefix picks all lines.
        if (line.rfind(prefix, 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

void RecordingWindow::ClearTranscript() {
    std::lock_guard lock(mutex_);
    transcript_.clear();
}

void RecordingWindow::QueueAnswer(MessageAnswer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
}

void RecordingWindow::QueueSaveName(std::string name) {
    std::lock_guard lock(mutex_);
    names_.push_back(std::move(name));
}

void RecordingWindow::QueueCancelName() {
    std::lock_guard lock(mutex_);
    // An empty entry stands for a cancelled confirmation: ConfirmSaveName uses it up without
    // touching the name.
    names_.push_back(std::nullopt);
}

void RecordingWindow::SetClipboard(ClipboardText text) {
    std::lock_guard lock(mutex_);
    clipboard_ = std::move(text);
}

void RecordingWindow::SetAddressBox(std::string text) {
    std::lock_guard lock(mutex_);
    addressBox_ = std::move(text);
}

void RecordingWindow::SetSelectedFinishedRow(int row) {
    std::lock_guard lock(mutex_);
    selectedFinishedRow_ = row;
}

void RecordingWindow::QueueFilesToOpen(std::vector<std::string> paths) {
    std::lock_guard lock(mutex_);
    filesToOpen_.push_back(std::move(paths));
}

void RecordingWindow::QueueFileToSave(std::optional<std::string> path) {
    std::lock_guard lock(mutex_);
    filesToSave_.push_back(std::move(path));
}

void RecordingWindow::OnRefresh(std::function<void(TaskView)> handler) {
    std::lock_guard lock(mutex_);
    refreshHandler_ = std::move(handler);
}

std::string RecordingWindow::LastLogShown() const {
    std::lock_guard lock(mutex_);
    return lastLog_;
}

std::string RecordingWindow::LastStatus() const {
    std::lock_guard lock(mutex_);
    return lastStatus_;
}

std::string RecordingWindow::LastCaption() const {
    std::lock_guard lock(mutex_);
    return lastCaption_;
}

int RecordingWindow::LastProgress() const {
    std::lock_guard lock(mutex_);
    return lastProgress_;
}

bool RecordingWindow::SpeedTimerRunning() const {
    std::lock_guard lock(mutex_);
    return timerRunning_;
}

void RecordingWindow::ShowLogText(const std::string& wholeLog) {
    std::lock_guard lock(mutex_);
    lastLog_ = wholeLog;
    Record("log: " + wholeLog);
}

void RecordingWindow::OnStatus(std::function<void(const std::string&)> handler) {
    std::lock_guard lock(mutex_);
    statusHandler_ = std::move(handler);
}

void RecordingWindow::SetStatusText(const std::string& text) {
    std::function<void(const std::string&)> handler;
    {
        std::lock_guard lock(mutex_);
        lastStatus_ = text;
        Record("status: " + text);
        // The handler is copied under the lock and called after the lock is released, on the
        // caller's thread. It may therefore call back into the window (LastStatus, Transcript)
        // without deadlock.
        handler = statusHandler_;
    }
    if (handler) {
        handler(text);
    }
}

void RecordingWindow::SetProgress(int percent) {
    std::lock_guard lock(mutex_);
    lastProgress_ = percent;
    Record("progress: " + std::to_string(percent));
}

void RecordingWindow::SetCaption(const std::string& text) {
    std::lock_guard lock(mutex_);
    lastCaption_ = text;
    Record("caption: " + text);
}

void RecordingWindow::EnableControl(ControlId id, bool enabled) {
    std::lock_guard lock(mutex_);
    // The control is written as its integer value, e.g. "enable 1023 off".
    Record("enable " + std::to_string(static_cast<int>(id)) + (enabled ? " on" : " off"));
}

std::string RecordingWindow::AddressBoxText() {
    std::lock_guard lock(mutex_);
    Record("read address box");
    return addressBox_;
}

// timerRunning_ follows the last start or stop; repeated calls keep the same state, and each one
// is recorded.
void RecordingWindow::StartSpeedTimer() {
    std::lock_guard lock(mutex_);
    timerRunning_ = true;
    Record("timer start");
}

void RecordingWindow::StopSpeedTimer() {
    std::lock_guard lock(mutex_);
    timerRunning_ = false;
    Record("timer stop");
}

void RecordingWindow::RefreshTaskView(TaskView view) {
    std::function<void(TaskView)> handler;
    {
        std::lock_guard lock(mutex_);
        Record(std::string("refresh ") + ViewName(view));
        // As for status, the handler is copied under the lock and run outside it, so it may take
        // other locks or read the window.
        handler = refreshHandler_;
    }
    if (handler) {
        handler(view);
    }
}

// Returns the scripted row as it stands, -1 unless a test set one. Unlike the other questions,
// nothing is recorded for it.
int RecordingWindow::SelectedFinishedRow() {
    std::lock_guard lock(mutex_);
    return selectedFinishedRow_;
}

MessageAnswer RecordingWindow::ShowMessage(const std::string& text, const std::string& caption, MessageButtons buttons,
                                           MessageOwner owner) {
    std::lock_guard lock(mutex_);
    Record(std::string("message[") + ButtonsName(buttons) +
           (owner == MessageOwner::MainWindow ? ",owned" : ",no owner") + "] " + caption + ": " + text);
    // Each message uses up one queued answer whatever its buttons, so answers must be queued in
    // the order the questions come. With none left, YesNo gets Yes, and Ok or OkCancel get Ok.
    if (!answers_.empty()) {
        const MessageAnswer answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    return buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
}

void RecordingWindow::ConfirmSaveName(TaskRecord& record) {
    std::lock_guard lock(mutex_);
    // Recorded with the name as proposed, before any scripted change. With nothing queued the name
    // stays; a queued name replaces it; a queued cancel leaves it and is used up.
    Record("confirm name " + record.pageUrl + ": " + record.saveName);
    if (names_.empty()) {
        return;
    }
    if (names_.front()) {
        record.saveName = *names_.front();
    }
    names_.pop_front();
}

ClipboardText RecordingWindow::ReadClipboardText() {
    std::lock_guard lock(mutex_);
    Record("read clipboard");
    return clipboard_;
}

std::vector<std::string> RecordingWindow::ChooseFilesToOpen(const FileDialogOptions& options) {
    std::lock_guard lock(mutex_);
    Record("open dialog " + options.initialName + " | " + options.filter);
    // With nothing queued the dialog yields an empty list.
    if (filesToOpen_.empty()) {
        return {};
    }
    auto paths = filesToOpen_.front();
    filesToOpen_.pop_front();
    return paths;
}

std::optional<std::string> RecordingWindow::ChooseFileToSave(const FileDialogOptions& options) {
    std::lock_guard lock(mutex_);
    Record("save dialog " + options.initialName + " | " + options.filter);
    // Nothing queued gives no path, and so does a queued empty entry.
    if (filesToSave_.empty()) {
        return std::nullopt;
    }
    auto path = filesToSave_.front();
    filesToSave_.pop_front();
    return path;
}

}  // namespace quorbel::testing
