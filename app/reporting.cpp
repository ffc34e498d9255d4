// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/reporting.h"

#include <utility>

#include "text/c_numbers.h"

namespace quorbel {

std::string SpeedText(uint64_t bytesInTick) {
    if (bytesInTick > 1048576) {
        return FormatFixed(static_cast<double>(bytesInTick) / 1024 / 1024, 2) + "MB/s";
    }
    if (bytesInTick > 1024) {
        return FormatFixed(static_cast<double>(bytesInTick) / 1024, 2) + "KB/s";
    }
    return FormatInt(static_cast<long long>(bytesInTick)) + "B/s";
}

void Reporting::ShowTransferFault(const TransferFault& fault) {
    {
        std::lock_guard lock(faultMutex_);
        lastFault_ = fault;
    }
    window_.ShowTransferFault(fault);
}

std::optional<TransferFault> Reporting::TakeLastFault() {
    std::lock_guard lock(faultMutex_);
    return std::exchange(lastFault_, std::nullopt);
}

void Reporting::AppendLog(const std::string& text) {
    AddToLog(text);
    ShowLog();
}

void Reporting::ShowLog() {
    // The log lock is not held while the window works (the window thread logs too). Two workers' requests may
    // then reach the window in the other order than their appends, the older text last; so whoever finds the log
    // grown after its request shows it again, and the box always ends with the whole log.
    for (;;) {
        std::string whole;
        uint64_t version = 0;
        {
            std::lock_guard lock(logMutex_);
            whole = logText_;
            version = logVersion_;
        }
        window_.ShowLogText(whole);
        std::lock_guard lock(logMutex_);
        if (logVersion_ == version) {
            return;
        }
    }
}

void Reporting::AddToLog(const std::string& text) {
    std::lock_guard lock(logMutex_);
    logText_ += text;
    ++logVersion_;
}

void Reporting::ClearLog() {
    // Not counted as a change: the box keeps its text until the next request shows the log.
    std::lock_guard lock(logMutex_);
    logText_.clear();
}

std::string Reporting::LogText() const {
    std::lock_guard lock(logMutex_);
    return logText_;
}

void Reporting::SetProgress(int percent) {
    if (shownProgress_.exchange(percent) == percent) {
        return;
    }
    window_.SetProgress(percent);
}

std::string Reporting::SpeedTick() {
    const uint64_t now = bytesReceived_.load();
    const uint64_t before = bytesAtLastTick_.exchange(now);
    return SpeedText(now - before);
}

void Reporting::SetCurrentCommentFile(const std::string& path) {
    std::lock_guard lock(commentFileMutex_);
    currentCommentFile_ = path;
}

std::string Reporting::CurrentCommentFile() const {
    std::lock_guard lock(commentFileMutex_);
    return currentCommentFile_;
}

}  // namespace quorbel
