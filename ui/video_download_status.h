// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The status line while a video downloads: the download's own text, then the bytes so far, the whole and the time
// left, refreshed by the speed timer. Every other status text is shown as it is.
#include <QElapsedTimer>
#include <QString>
#include <cstdint>

namespace quorbel {

class VideoDownloadStatus {
  public:
    // A new status text; the video download's own text starts the count at the bytes received so far.
    void SetText(const QString& text, uint64_t bytesReceived);
    // The line to show now.
    QString Line(uint64_t bytesReceived, int percent) const;

  private:
    QString text_;
    bool counting_ = false;
    uint64_t bytesAtStart_ = 0;
    QElapsedTimer since_;
};

}  // namespace quorbel
