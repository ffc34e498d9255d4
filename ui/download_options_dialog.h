// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "下载选项" dialog of the settings dialog: how many segments are fetched at once and which container the video
// is saved in. OK stores them in the session and in quorbel-options.conf; Cancel drops them.
#include <QDialog>
#include <optional>

#include "app/session.h"
#include "settings/download_options.h"

class QComboBox;
class QSpinBox;

namespace quorbel {

class CDownloadOptionsDialog : public QDialog {
    Q_OBJECT
  public:
    CDownloadOptionsDialog(Session& session, QWidget* parent = nullptr);

    DownloadOptions ReadControls() const;
    void accept() override;
    // Opened from the settings dialog, whose OK or Cancel decides: OK leaves the options in `pending` (shown when
    // the dialog opens again) instead of storing them.
    void FollowSettingsDialog(std::optional<DownloadOptions>& pending);

  private:
    void FillControls(const DownloadOptions& options);

    Session& session_;
    std::optional<DownloadOptions>* pending_ = nullptr;
    QSpinBox* connections_;
    QComboBox* container_;
};

}  // namespace quorbel
