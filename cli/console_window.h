// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window port of the command-line programs: log lines to standard output, message boxes as lines on standard
// error, every question answered with its default, and a progress bar with the speed on standard error when that is
// a terminal.
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "app/window_port.h"

namespace quorbel {

class ConsoleWindow : public WindowPort {
  public:
    // out receives the log, err the messages and the progress line; showProgress draws the bar (a terminal).
    ConsoleWindow(std::FILE* out, std::FILE* err, bool showProgress);
    ~ConsoleWindow() override;
    ConsoleWindow(const ConsoleWindow&) = delete;
    ConsoleWindow& operator=(const ConsoleWindow&) = delete;

    // What timer 1 shows once a second (the reporting's speed tick); set before the timer starts.
    void SetSpeedSource(std::function<std::string()> speedTick);

    // The window's Chinese words on standard error; libcurl's own text in a log line on standard output.
    void ShowTransferFault(const TransferFault& fault) override;
    void ShowLogText(const std::string& wholeLog) override;
    void SetStatusText(const std::string& text) override;
    void SetProgress(int percent) override;
    void SetCaption(const std::string&) override {}
    void EnableControl(ControlId, bool) override {}
    std::string AddressBoxText() override { return {}; }
    void StartSpeedTimer() override;
    void StopSpeedTimer() override;
    void RefreshTaskView(TaskView) override {}
    int SelectedFinishedRow() override { return -1; }
    MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageButtons buttons,
                              MessageOwner owner) override;
    // The proposed name is kept.
    void ConfirmSaveName(TaskRecord&) override {}
    ClipboardText ReadClipboardText() override { return {false, {}}; }
    std::vector<std::string> ChooseFilesToOpen(const FileDialogOptions&) override { return {}; }
    std::optional<std::string> ChooseFileToSave(const FileDialogOptions&) override { return std::nullopt; }

  private:
    void ClearProgressLine();  // call with mutex_ held
    void DrawProgressLine();   // call with mutex_ held

    std::FILE* out_;
    std::FILE* err_;
    const bool showProgress_;
    std::mutex mutex_;
    std::string shownLog_;
    std::string status_;
    std::string speed_;
    int percent_ = 0;
    bool lineDrawn_ = false;
    std::function<std::string()> speedTick_;
    std::thread timer_;
    bool timerRunning_ = false;
    std::condition_variable timerWake_;
};

}  // namespace quorbel
