// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/video_download_status.h"

#include "app/download_figures.h"
#include "ui/qt_text.h"

namespace quorbel {

// Counting runs only while the text equals the video download's own status text; any other text
// stops it. The starting byte count and the timer restart on every call.
void VideoDownloadStatus::SetText(const QString& text, uint64_t bytesReceived) {
    counting_ = text == QString::fromUtf8(kVideoDownloadStatus);
    bytesAtStart_ = bytesReceived;
    since_.start();
}

QString VideoDownloadStatus::Figures(uint64_t bytesReceived, int percent) const {
    // Also empty if the received count went below the start, which would otherwise wrap the
    // unsigned subtraction.
    if (!counting_ || bytesReceived < bytesAtStart_) {
        return {};
    }
    // Elapsed milliseconds become seconds; for example, 2500 ms gives 2.5.
    return ToQt(DownloadFigures(bytesReceived - bytesAtStart_, percent, static_cast<double>(since_.elapsed()) / 1000));
}

}  // namespace quorbel
