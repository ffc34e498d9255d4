// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "布局" dialog of the settings dialog: the readable layout's options and the filters, with a live preview of
// a frame of a comment file at a chosen second drawn by libass. OK stores the options in the session
// and in quorbel-options.conf; Cancel drops them.
#include <QDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <optional>
#include <string>

#include "app/session.h"
#include "convert/comment_record.h"
#include "convert/layout_options.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace quorbel {

class CLayoutDialog : public QDialog {
    Q_OBJECT
  public:
    CLayoutDialog(Session& session, QWidget* parent = nullptr);

    void FillControls(const LayoutOptions& options);
    LayoutOptions ReadControls() const;
    // Draws the preview now (it is otherwise drawn shortly after the last change).
    void RefreshPreview();

    void accept() override;
    // Opened from the settings dialog, whose OK or Cancel decides: OK leaves the options in `pending` (shown when
    // the dialog opens again) instead of storing them.
    void FollowSettingsDialog(std::optional<LayoutOptions>& pending);

  private:
    void SchedulePreview();
    void BrowseInto(QLineEdit* edit, const QString& filter);

    Session& session_;
    QComboBox* layout_;
    QSpinBox* stageWidth_;
    QSpinBox* stageHeight_;
    QDoubleSpinBox* fontScale_;
    QDoubleSpinBox* scrollArea_;
    QDoubleSpinBox* bottomMargin_;
    QComboBox* whenFull_;
    QDoubleSpinBox* maxDelay_;
    QDoubleSpinBox* opacity_;
    QDoubleSpinBox* outline_;
    QCheckBox* bold_;
    QLineEdit* blockWords_;
    QLineEdit* blockRegex_;
    QDoubleSpinBox* mergeRepeats_;
    QLineEdit* previewFile_;
    QDoubleSpinBox* previewSecond_;
    QLabel* preview_;

    QTimer previewTimer_;
    QTemporaryDir scratch_;
    std::string loadedFile_;  // the comment file whose comments are in comments_
    CommentList comments_;
    std::optional<LayoutOptions>* pending_ = nullptr;
};

}  // namespace quorbel
