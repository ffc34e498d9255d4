#include "app/reporting.h"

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

void Reporting::AppendLog(const std::string& text) {
    std::string whole;
    {
        std::lock_guard lock(logMutex_);
        logText_ += text;
        whole = logText_;
    }
    // The lock is not held while the window thread works; two workers' lines are already whole in the log.
    window_.ShowLogText(whole);
}

void Reporting::ShowLog() { window_.ShowLogText(LogText()); }

void Reporting::AddToLog(const std::string& text) {
    std::lock_guard lock(logMutex_);
    logText_ += text;
}

void Reporting::ClearLog() {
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
