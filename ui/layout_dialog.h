// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "布局" dialog of the settings dialog: the readable layout's options and the filters, with a live preview of
// a frame of a comment file at a chosen second drawn by libass, which also plays the file at its real pace. Options
// that the chosen layout ignores are greyed out. OK stores the options in the session and in
// quorbel-options.conf; Cancel drops them.
#include <QDialog>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/session.h"
#include "convert/comment_record.h"
#include "convert/frame_preview.h"
#include "convert/layout_options.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;

namespace quorbel {

class CDensitySlider;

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

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void SchedulePreview();
    void BrowseInto(QLineEdit* edit, const QString& filter);
    void UpdateEnabled();
    bool Playing() const;
    void TogglePlay();
    void StopPlaying();
    void PlayTick();
    void SeekTo(double seconds);
    void ShowFrame(const PreviewFrame& frame);

    Session& session_;
    QScrollArea* scroll_;
    QComboBox* layout_;
    QSpinBox* stageWidth_;
    QSpinBox* stageHeight_;
    QDoubleSpinBox* fontScale_;
    QDoubleSpinBox* scrollArea_;
    QDoubleSpinBox* bottomMargin_;
    QComboBox* whenFull_;
    QDoubleSpinBox* maxDelay_;
    QDoubleSpinBox* scrollTime_;
    QSpinBox* maxOnScreen_;
    QDoubleSpinBox* opacity_;
    QDoubleSpinBox* outline_;
    QCheckBox* bold_;
    QLineEdit* blockWords_;
    QLineEdit* blockRegex_;
    QDoubleSpinBox* mergeRepeats_;
    QLineEdit* previewFile_;
    QDoubleSpinBox* previewSecond_;
    QLabel* preview_;
    QPushButton* play_;
    CDensitySlider* timeline_;            // tenths of a second over the comment file, its density behind
    std::vector<QWidget*> readableOnly_;  // the controls, and their labels, that the classic layout ignores

    QTimer previewTimer_;
    QTimer playTimer_;
    QElapsedTimer playClock_;
    double playFrom_ = 0;                   // the second the clock started at
    std::unique_ptr<ScriptFrames> frames_;  // the whole file's script while playing
    QTemporaryDir scratch_;
    std::string loadedFile_;  // the comment file whose comments are in comments_
    CommentList comments_;
    std::optional<LayoutOptions>* pending_ = nullptr;
};

}  // namespace quorbel
