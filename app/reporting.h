// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every worker tells the user: the log, the status line, the progress bar, the caption, the enabling of
// controls, the received-bytes counter behind the speed display, and the comment file the next conversion reads.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "app/window_port.h"
#include "net/transfer_listeners.h"

namespace quorbel {

// "%.2fMB/s" above 1048576 bytes, "%.2fKB/s" above 1024, else "%iB/s".
std::string SpeedText(uint64_t bytesInTick);

class Reporting : public TransferProgress, public TransferFaultBox {
  public:
    explicit Reporting(WindowPort& window) : window_(window) {}

    // Tells the window, and keeps the fault as the last one: what a failed task says it failed of.
    void ShowTransferFault(const TransferFault& fault) override;
    // The last fault told since the previous call, and forgets it; none when there was none.
    std::optional<TransferFault> TakeLastFault();

    // Appends the text (which carries its own line end) to logText and shows the whole log.
    void AppendLog(const std::string& text);
    // Shows logText as it is (after AddToLog).
    void ShowLog();
    // Adds to logText without showing it; it appears with the next AppendLog or ShowLog.
    void AddToLog(const std::string& text);
    // Empties logText; the log box keeps its text until the next AppendLog or ShowLog.
    void ClearLog();
    std::string LogText() const;

    void SetStatusText(const std::string& text) { window_.SetStatusText(text); }
    // Skips a request that would not change the bar.
    void SetProgress(int percent) override;
    void SetCaption(const std::string& text) { window_.SetCaption(text); }
    void EnableControl(ControlId id, bool enabled) { window_.EnableControl(id, enabled); }

    void AddReceivedBytes(uint64_t count) override { bytesReceived_.fetch_add(count, std::memory_order_relaxed); }
    uint64_t BytesReceived() const { return bytesReceived_.load(std::memory_order_relaxed); }
    // Bytes since the previous tick, as the speed text; called once a second by the window's timer.
    std::string SpeedTick();

    void SetCurrentCommentFile(const std::string& path);
    std::string CurrentCommentFile() const;

  private:
    WindowPort& window_;
    mutable std::mutex logMutex_;
    std::string logText_;
    uint64_t logVersion_ = 0;  // counts the additions to logText_
    std::atomic<int> shownProgress_{-1};
    std::atomic<uint64_t> bytesReceived_{0};
    std::atomic<uint64_t> bytesAtLastTick_{0};
    mutable std::mutex commentFileMutex_;
    std::string currentCommentFile_;
    std::mutex faultMutex_;
    std::optional<TransferFault> lastFault_;
};

}  // namespace quorbel
