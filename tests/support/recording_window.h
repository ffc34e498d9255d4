// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A window port for tests: records every request in order and answers questions from a script.
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/window_port.h"

namespace quorbel::testing {

class RecordingWindow : public WindowPort {
  public:
    // One line per request, e.g. "status: 正在分析字幕文件...", "enable 1023 off", "message[OK,no owner] caption:
    // text".
    std::vector<std::string> Transcript() const;
    // Lines of the transcript that start with the prefix.
    std::vector<std::string> Requests(const std::string& prefix) const;
    void ClearTranscript();

    // Scripted answers, used in order; a question without a scripted answer gets OK / Yes.
    void QueueAnswer(MessageAnswer answer);
    void QueueSaveName(std::string name);  // the next name confirmation answers OK with this name
    void QueueCancelName();                // the next name confirmation is cancelled
    void SetClipboard(ClipboardText text);
    void SetAddressBox(std::string text);
    void SetSelectedFinishedRow(int row);
    void QueueFilesToOpen(std::vector<std::string> paths);
    void QueueFileToSave(std::optional<std::string> path);
    // Runs for every RefreshTaskView, with the view, so a test can read the lists as the window would.
    void OnRefresh(std::function<void(TaskView)> handler);
    // Runs for every SetStatusText, with the text, on the worker's thread: a test acts at a given point of a step.
    void OnStatus(std::function<void(const std::string&)> handler);

    std::string LastLogShown() const;
    std::string LastStatus() const;
    std::string LastCaption() const;
    int LastProgress() const;
    bool SpeedTimerRunning() const;

    void ShowLogText(const std::string& wholeLog) override;
    void SetStatusText(const std::string& text) override;
    void SetProgress(int percent) override;
    void SetCaption(const std::string& text) override;
    void EnableControl(ControlId id, bool enabled) override;
    std::string AddressBoxText() override;
    void StartSpeedTimer() override;
    void StopSpeedTimer() override;
    void RefreshTaskView(TaskView view) override;
    int SelectedFinishedRow() override;
    MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageButtons buttons,
                              MessageOwner owner) override;
    void ConfirmSaveName(TaskRecord& record) override;
    ClipboardText ReadClipboardText() override;
    std::vector<std::string> ChooseFilesToOpen(const FileDialogOptions& options) override;
    std::optional<std::string> ChooseFileToSave(const FileDialogOptions& options) override;

  private:
    void Record(std::string line);

    mutable std::mutex mutex_;
    std::vector<std::string> transcript_;
    std::deque<MessageAnswer> answers_;
    std::deque<std::optional<std::string>> names_;
    std::deque<std::vector<std::string>> filesToOpen_;
    std::deque<std::optional<std::string>> filesToSave_;
    ClipboardText clipboard_{true, ""};
    std::string addressBox_;
    int selectedFinishedRow_ = -1;
    std::function<void(TaskView)> refreshHandler_;
    std::function<void(const std::string&)> statusHandler_;
    std::string lastLog_, lastStatus_, lastCaption_;
    int lastProgress_ = 0;
    bool timerRunning_ = false;
};

}  // namespace quorbel::testing
