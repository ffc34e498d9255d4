// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// While a video downloads (its own status text is up): the bytes so far, the whole and the time left, refreshed by
// the speed timer and shown beside the running task's progress. The status line keeps its text as it is.
#include <QElapsedTimer>
#include <QString>
#include <cstdint>

namespace quorbel {

class VideoDownloadStatus {
  public:
    // A new status text; the video download's own text starts the count at the bytes received so far.
    void SetText(const QString& text, uint64_t bytesReceived);
    // The figures now; empty while no video downloads.
    QString Figures(uint64_t bytesReceived, int percent) const;

  private:
    bool counting_ = false;
    uint64_t bytesAtStart_ = 0;
    QElapsedTimer since_;
};

}  // namespace quorbel
