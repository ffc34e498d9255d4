// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/console_window.h"

#include <chrono>

#include "net/transfer_fault_text.h"

namespace quorbel {
namespace {

// The program's texts end their lines with CR LF, as the window's log box wants; a terminal wants LF.
std::string TerminalLines(std::string_view text) {
    // Only a CR directly followed by LF is dropped; a lone CR stays, so "a\r\nb\r" becomes
    // "a\nb\r".
    std::string lines;
    lines.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        lines += text[i];
    }
    return lines;
}

// Every trailing CR and LF goes, so ShowMessage can end the message with exactly one newline.
std::string WithoutTrailingBreaks(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

}  // namespace

ConsoleWindow::ConsoleWindow(std::FILE* out, std::FILE* err, bool showProgress)
    : out_(out), err_(err), showProgress_(showProgress) {}

// Joins the timer thread before the members it reads are destroyed, and erases any progress line
// left on the terminal.
ConsoleWindow::~ConsoleWindow() {
    StopSpeedTimer();
}

void ConsoleWindow::SetSpeedSource(std::function<std::string()> speedTick) {
    // The lock is needed because the timer thread calls speedTick_ while holding mutex_.
    std::lock_guard lock(mutex_);
    speedTick_ = std::move(speedTick);
}

void ConsoleWindow::ShowTransferFault(const TransferFault& fault) {
    {
        std::lock_guard lock(mutex_);
        ClearProgressLine();
        std::fputs(TerminalLines(TransferFaultLogLine(fault)).c_str(), out_);
        std::fflush(out_);
        DrawProgressLine();
    }
    // Called after the lock is released, because ShowMessage takes mutex_ itself and std::mutex
    // cannot be locked twice by one thread.
    ShowMessage(TransferFaultText(fault.text), fault.caption, MessageButtons::Ok, MessageOwner::NoOwner);
}

void ConsoleWindow::ShowLogText(const std::string& wholeLog) {
    std::lock_guard lock(mutex_);
    // The log only grows between two clears; after a clear the whole new text is new.
    std::string_view fresh = wholeLog;
    // When the new text begins with what was shown, only the tail is printed: shown "a\r\n" and
    // new "a\r\nb\r\n" print "b\n"; otherwise the whole text is printed.
    if (wholeLog.compare(0, shownLog_.size(), shownLog_) == 0) {
        fresh.remove_prefix(shownLog_.size());
    }
    shownLog_ = wholeLog;
    // An unchanged log prints nothing and leaves the progress line as it is.
    if (fresh.empty()) {
        return;
    }
    ClearProgressLine();
    std::fputs(TerminalLines(fresh).c_str(), out_);
    std::fflush(out_);
    DrawProgressLine();
}

void ConsoleWindow::SetStatusText(const std::string& text) {
    std::lock_guard lock(mutex_);
    status_ = text;
    DrawProgressLine();
}

void ConsoleWindow::SetProgress(int percent) {
    std::lock_guard lock(mutex_);
    percent_ = percent;
    DrawProgressLine();
}

void ConsoleWindow::StartSpeedTimer() {
    std::lock_guard lock(mutex_);
    // At most one timer thread, and none when no bar is drawn.
    if (timerRunning_ || !showProgress_) {
        return;
    }
    timerRunning_ = true;
    timer_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        // With its predicate, wait_for returns false after a second with no stop, so each loop
        // pass is one tick; it returns true once timerRunning_ is false. The lock is released only
        // while waiting, so the speed source and drawing run under it.
        while (!timerWake_.wait_for(lock, std::chrono::seconds(1), [this] { return !timerRunning_; })) {
            if (speedTick_) {
                speed_ = speedTick_();
            }
            DrawProgressLine();
        }
    });
}

void ConsoleWindow::StopSpeedTimer() {
    std::thread timer;
    {
        std::lock_guard lock(mutex_);
        timerRunning_ = false;
        // The thread is moved out under the lock but joined outside it, since the thread must take
        // mutex_ to see the stop and end.
        timer = std::move(timer_);
    }
    timerWake_.notify_all();
    if (timer.joinable()) {
        timer.join();
    }
    std::lock_guard lock(mutex_);
    ClearProgressLine();
}

MessageAnswer ConsoleWindow::ShowMessage(const std::string& text, const std::string& caption, MessageButtons buttons,
                                         MessageOwner) {
    {
        std::lock_guard lock(mutex_);
        ClearProgressLine();
        const std::string line = TerminalLines(WithoutTrailingBreaks(text));
        if (caption.empty()) {
            std::fprintf(err_, "%s\n", line.c_str());
        } else {
            std::fprintf(err_, "%s: %s\n", caption.c_str(), line.c_str());
        }
        std::fflush(err_);
        DrawProgressLine();
    }
    // Every question gets its default answer: Yes for YesNo, Ok otherwise.
    return buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
}

void ConsoleWindow::ClearProgressLine() {
    if (lineDrawn_) {
        // "\r\033[K" returns to the start of the line and erases to its end.
        std::fputs("\r\033[K", err_);
        std::fflush(err_);
        lineDrawn_ = false;
    }
}

void ConsoleWindow::DrawProgressLine() {
    if (!showProgress_) {
        return;
    }
    // With no timer, no progress and no status, there is nothing to show, so any old line is
    // erased.
    if (!timerRunning_ && percent_ == 0 && status_.empty()) {
        ClearProgressLine();
        return;
    }
    constexpr int kWidth = 30;
    // The percent is clamped to 0..100; filled = percent * 30 / 100, so 50 gives 15 '#' and 15
    // '.', and 7 gives 2 '#'.
    const int percent = percent_ < 0 ? 0 : (percent_ > 100 ? 100 : percent_);
    const int filled = percent * kWidth / 100;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kWidth - filled), '.');
    // No newline: the next draw or clear returns to the line start and overwrites this line.
    std::fprintf(err_, "\r\033[K[%s] %3d%% %10s  %s", bar.c_str(), percent, speed_.c_str(), status_.c_str());
    std::fflush(err_);
    lineDrawn_ = true;
}

}  // namespace quorbel
