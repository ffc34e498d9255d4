// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/layout_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

#include "app/conversion_settings.h"
#include "app/layout_options_file.h"
#include "convert/comment_stats.h"
#include "convert/layout_preview.h"
#include "ui/density_slider.h"
#include "ui/dialog_button.h"
#include "ui/keyboard_navigation.h"
#include "ui/qt_text.h"
#include "ui/window_placement.h"

namespace quorbel {

namespace {

// This is the smallest size of the preview label in logical pixels. It is also the floor of the
// size the preview is drawn at in RefreshPreview.
constexpr int kPreviewWidth = 480;
constexpr int kPreviewHeight = 270;
// Play ticks are 40 ms apart, about 25 frames a second.
constexpr int kFrameMs = 40;
// After its last comment appears, a file plays on for as long as a comment stays on screen.
constexpr double kTail = 10.0;
// Spans of the density graph behind the time slider: about one for every two pixels of it.
constexpr size_t kDensitySpans = 240;

// Each box is parented to its group box, so the dialog's widget tree owns and deletes it.
QDoubleSpinBox* MakeNumber(const char* name, double minimum, double maximum, double step, int decimals,
                           QWidget* parent) {
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setDecimals(decimals);
    return box;
}

// The minimum 0 shows the special text that stands for the video's size. ReadControls treats any
// value below 16 as not set.
QSpinBox* MakeSize(const char* name, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(0, 16384);
    box->setSpecialValueText(QStringLiteral("视频"));
    return box;
}

}  // namespace

// The groups are built first and the signals wired next. Only then are the controls filled from
// the session's options, so filling them just restarts the preview timer.
CLayoutDialog::CLayoutDialog(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
    setObjectName(QStringLiteral("CLayoutDialog"));
    setWindowTitle(QStringLiteral("布局"));

    auto* look = new QGroupBox(QStringLiteral("弹幕布局"), this);
    layout_ = new QComboBox(look);
    layout_->setObjectName(QStringLiteral("layout"));
    // The item order is relied on: index 1 is the readable layout in UpdateEnabled, FillControls
    // and ReadControls.
    layout_->addItem(QStringLiteral("经典"));
    layout_->addItem(QStringLiteral("易读"));
    stageWidth_ = MakeSize("stageWidth", look);
    stageHeight_ = MakeSize("stageHeight", look);
    auto* stage = new QHBoxLayout;
    stage->addWidget(stageWidth_, 1);
    stage->addWidget(new QLabel(QStringLiteral("×"), look));
    stage->addWidget(stageHeight_, 1);
    fontScale_ = MakeNumber("fontScale", 0.25, 4.0, 0.05, 2, look);
    scrollArea_ = MakeNumber("scrollArea", 0.0, 1.0, 0.05, 2, look);
    bottomMargin_ = MakeNumber("bottomMargin", 0.0, 0.5, 0.05, 2, look);
    whenFull_ = new QComboBox(look);
    whenFull_->setObjectName(QStringLiteral("whenFull"));
    // The item order maps to WhenFull as 0 kWait, 1 kDrop, 2 kOverlap, in both FillControls and
    // ReadControls.
    whenFull_->addItem(QStringLiteral("等待空位"));
    whenFull_->addItem(QStringLiteral("丢弃"));
    whenFull_->addItem(QStringLiteral("重叠"));
    maxDelay_ = MakeNumber("maxDelay", 0.0, 60.0, 0.5, 1, look);
    scrollTime_ = MakeNumber("scrollTime", 0.0, 60.0, 0.5, 1, look);
    // The special text replaces the value 0, the box's minimum.
    scrollTime_->setSpecialValueText(QStringLiteral("自动"));
    maxOnScreen_ = new QSpinBox(look);
    maxOnScreen_->setObjectName(QStringLiteral("maxOnScreen"));
    maxOnScreen_->setRange(0, 100000);
    // Here too the special text shows for 0, the minimum.
    maxOnScreen_->setSpecialValueText(QStringLiteral("不限"));
    opacity_ = MakeNumber("opacity", 0.0, 1.0, 0.05, 2, look);
    outline_ = MakeNumber("outline", 0.0, 20.0, 0.5, 1, look);
    bold_ = new QCheckBox(QStringLiteral("粗体"), look);
    bold_->setObjectName(QStringLiteral("bold"));
    auto* lookForm = new QFormLayout(look);
    lookForm->addRow(QStringLiteral("布局"), layout_);
    lookForm->addRow(QStringLiteral("画面大小"), stage);
    lookForm->addRow(QStringLiteral("字号倍数"), fontScale_);
    lookForm->addRow(QStringLiteral("滚动区域(占高度)"), scrollArea_);
    lookForm->addRow(QStringLiteral("底部留空(占高度)"), bottomMargin_);
    lookForm->addRow(QStringLiteral("没有空位时"), whenFull_);
    lookForm->addRow(QStringLiteral("最多等待(s)"), maxDelay_);
    lookForm->addRow(QStringLiteral("滚动时间(s)"), scrollTime_);
    lookForm->addRow(QStringLiteral("同屏最多"), maxOnScreen_);
    lookForm->addRow(QStringLiteral("不透明度"), opacity_);
    lookForm->addRow(QStringLiteral("描边(像素)"), outline_);
    lookForm->addRow(QString(), bold_);
    for (QWidget* control :
         std::initializer_list<QWidget*>{stageWidth_, stageHeight_, fontScale_, scrollArea_, bottomMargin_, whenFull_,
                                         maxDelay_, scrollTime_, maxOnScreen_, opacity_, outline_, bold_}) {
        readableOnly_.push_back(control);
        readableOnly_.push_back(lookForm->labelForField(control));  // none for the stage's two boxes
    }
    // The stage row's label belongs to its layout, because its two boxes have no labels of their
    // own.
    readableOnly_.push_back(lookForm->labelForField(stage));

    auto* filters = new QGroupBox(QStringLiteral("过滤"), this);
    blockWords_ = new QLineEdit(filters);
    blockWords_->setObjectName(QStringLiteral("blockWords"));
    blockRegex_ = new QLineEdit(filters);
    blockRegex_->setObjectName(QStringLiteral("blockRegex"));
    auto* browseWords = MakeDialogButton("...", "browseBlockWords", filters);
    auto* browseRegex = MakeDialogButton("...", "browseBlockRegex", filters);
    // A value of 0 shows the special text.
    mergeRepeats_ = MakeNumber("mergeRepeats", 0.0, 3600.0, 1.0, 1, filters);
    mergeRepeats_->setSpecialValueText(QStringLiteral("不合并"));
    auto* wordsRow = new QHBoxLayout;
    wordsRow->addWidget(blockWords_, 1);
    wordsRow->addWidget(browseWords);
    auto* regexRow = new QHBoxLayout;
    regexRow->addWidget(blockRegex_, 1);
    regexRow->addWidget(browseRegex);
    auto* filterForm = new QFormLayout(filters);
    filterForm->addRow(QStringLiteral("屏蔽词文件"), wordsRow);
    filterForm->addRow(QStringLiteral("屏蔽正则文件"), regexRow);
    filterForm->addRow(QStringLiteral("合并重复(s)"), mergeRepeats_);

    auto* previewBox = new QGroupBox(QStringLiteral("预览"), this);
    previewFile_ = new QLineEdit(previewBox);
    previewFile_->setObjectName(QStringLiteral("previewFile"));
    auto* browsePreview = MakeDialogButton("...", "browsePreviewFile", previewBox);
    previewSecond_ = MakeNumber("previewSecond", 0.0, 360000.0, 1.0, 1, previewBox);
    preview_ = new QLabel(previewBox);
    preview_->setObjectName(QStringLiteral("preview"));
    // At least the stage's size of old; it grows with the dialog (a maximised one shows small comments readably), and
    // its frames are drawn at the screen's pixel ratio, never scaled up.
    preview_->setMinimumSize(kPreviewWidth, kPreviewHeight);
    // Ignored size hints mean a large pixmap never widens the label or the dialog; the layout
    // alone decides the label's size.
    preview_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // Resizes of the label reach eventFilter, which redraws at the new size.
    preview_->installEventFilter(this);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setStyleSheet(QStringLiteral("background: #303438; color: #c0c0c0;"));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("弹幕文件"), previewBox));
    fileRow->addWidget(previewFile_, 1);
    fileRow->addWidget(browsePreview);
    fileRow->addWidget(new QLabel(QStringLiteral("时间(s)"), previewBox));
    fileRow->addWidget(previewSecond_);
    play_ = MakeDialogButton("播放", "previewPlay", previewBox);
    timeline_ = new CDensitySlider(previewBox);
    timeline_->setObjectName(QStringLiteral("previewTimeline"));
    // The range stays empty until a comment file is loaded, and TogglePlay tests for that with
    // maximum() > 0.
    timeline_->setRange(0, 0);
    auto* playRow = new QHBoxLayout;
    playRow->addWidget(play_);
    playRow->addWidget(timeline_, 1);
    auto* previewLayout = new QVBoxLayout(previewBox);
    previewLayout->addLayout(fileRow);
    previewLayout->addWidget(preview_);
    previewLayout->addLayout(playRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    AddOkCancelButtons(*this, buttons, "保存这些选项", "放弃修改");

    auto* left = new QVBoxLayout;
    left->addWidget(look);
    left->addWidget(filters);
    left->addStretch(1);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addWidget(previewBox, 1);
    // At a large scale the options and the preview may be more than the screen holds; they scroll, the buttons stay.
    auto* content = new QWidget;
    content->setLayout(columns);
    columns->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // This lets the content stretch to the viewport's size instead of keeping its own size.
    scroll_->setWidgetResizable(true);
    scroll_->setWidget(content);
    auto* whole = new QVBoxLayout(this);
    whole->addWidget(scroll_, 1);
    whole->addLayout(buttons);

    // Every change restarts this single-shot timer, so a burst of changes is drawn once, 150 ms
    // after the last one.
    previewTimer_.setSingleShot(true);
    previewTimer_.setInterval(150);
    connect(&previewTimer_, &QTimer::timeout, this, &CLayoutDialog::RefreshPreview);
    playTimer_.setInterval(kFrameMs);
    connect(&playTimer_, &QTimer::timeout, this, &CLayoutDialog::PlayTick);
    connect(play_, &QPushButton::clicked, this, &CLayoutDialog::TogglePlay);
    // A change of second is handled by SeekTo, whether it is typed here or comes from the slider.
    connect(previewSecond_, &QDoubleSpinBox::valueChanged, this, &CLayoutDialog::SeekTo);
    // The slider counts tenths, so 125 becomes 12.5 s. SeekTo then sets the slider back with its
    // signals blocked, so there is no loop.
    connect(timeline_, &QSlider::valueChanged, this, [this](int tenths) { previewSecond_->setValue(tenths / 10.0); });
    // The layout combo is also connected to SchedulePreview below, so a change both greys the
    // controls and redraws.
    connect(layout_, &QComboBox::currentIndexChanged, this, &CLayoutDialog::UpdateEnabled);
    for (QDoubleSpinBox* box :
         {fontScale_, scrollArea_, bottomMargin_, maxDelay_, scrollTime_, opacity_, outline_, mergeRepeats_}) {
        connect(box, &QDoubleSpinBox::valueChanged, this, &CLayoutDialog::SchedulePreview);
    }
    for (QSpinBox* box : {stageWidth_, stageHeight_, maxOnScreen_}) {
        connect(box, &QSpinBox::valueChanged, this, &CLayoutDialog::SchedulePreview);
    }
    for (QComboBox* box : {layout_, whenFull_}) {
        connect(box, &QComboBox::currentIndexChanged, this, &CLayoutDialog::SchedulePreview);
    }
    connect(bold_, &QCheckBox::toggled, this, &CLayoutDialog::SchedulePreview);
    // editingFinished fires on Enter or on leaving the box, so a typed path is drawn once rather
    // than on every keystroke.
    for (QLineEdit* edit : {blockWords_, blockRegex_, previewFile_}) {
        connect(edit, &QLineEdit::editingFinished, this, &CLayoutDialog::SchedulePreview);
    }
    connect(browseWords, &QPushButton::clicked, this,
            [this] { BrowseInto(blockWords_, QStringLiteral("文本文件 (*.txt);;所有文件 (*)")); });
    connect(browseRegex, &QPushButton::clicked, this,
            [this] { BrowseInto(blockRegex_, QStringLiteral("文本文件 (*.txt);;所有文件 (*)")); });
    connect(browsePreview, &QPushButton::clicked, this,
            [this] { BrowseInto(previewFile_, QStringLiteral("XML 文件 (*.xml);;所有文件 (*)")); });

    AddButtonHelp(*this, {{"browseBlockWords", "选择屏蔽词文件（每行一个词）", {}},
                          {"browseBlockRegex", "选择屏蔽规则文件（每行一个正则表达式）", {}},
                          {"browsePreviewFile", "选择用来预览的弹幕文件", {}}});

    // UpdateEnabled is called explicitly because setting a combo already at index 0 emits no
    // currentIndexChanged.
    FillControls(LayoutOptionsOf(session_.options));
    // The preview starts from the session's current comment file.
    previewFile_->setText(ToQt(session_.reporting.CurrentCommentFile()));
    UpdateEnabled();
    SchedulePreview();
}

void CLayoutDialog::UpdateEnabled() {
    const bool readable = layout_->currentIndex() == 1;
    for (QWidget* control : readableOnly_) {
        if (control != nullptr) {
            control->setEnabled(readable);
        }
    }
}

bool CLayoutDialog::Playing() const {
    return playTimer_.isActive();
}

void CLayoutDialog::TogglePlay() {
    if (Playing()) {
        StopPlaying();
        return;
    }
    // A press at the end rewinds first: with a maximum of 1234 and the slider at 1234, play
    // restarts from 0.
    if (timeline_->maximum() > 0 && timeline_->value() >= timeline_->maximum()) {
        previewSecond_->setValue(0);
    }
    // The clock is taken from the second shown, and the timer starts before RefreshPreview.
    // Playing() is then already true, so RefreshPreview builds the whole-file frames_.
    playFrom_ = previewSecond_->value();
    playClock_.start();
    playTimer_.start();
    play_->setText(QStringLiteral("暂停"));
    RefreshPreview();
}

void CLayoutDialog::StopPlaying() {
    playTimer_.stop();
    // Releasing frames_ makes any tick that still fires stop at once (see PlayTick).
    frames_.reset();
    play_->setText(QStringLiteral("播放"));
}

void CLayoutDialog::PlayTick() {
    // frames_ is null when RefreshPreview failed or found no file, so there is nothing to play.
    if (!frames_) {
        StopPlaying();
        return;
    }
    // The position is the start second plus the elapsed time, capped at the end. For example, from
    // 12.0 s after 2500 ms it is 14.5 s, and the slider shows 145.
    const double end = timeline_->maximum() / 10.0;
    const double at = std::min(end, playFrom_ + static_cast<double>(playClock_.elapsed()) / 1000);
    {
        // Blocked, so that the spin box does not call SeekTo (which would restart the clock) and
        // the slider does not echo back.
        const QSignalBlocker quietSecond(previewSecond_);
        const QSignalBlocker quietTimeline(timeline_);
        previewSecond_->setValue(at);
        timeline_->setValue(static_cast<int>(std::lround(at * 10)));
    }
    ShowFrame(frames_->At(at));
    // The final frame at the end is shown before playing stops.
    if (at >= end) {
        StopPlaying();
    }
}

// A second chosen by hand: the still frame there, or the playing clock moved to it.
void CLayoutDialog::SeekTo(double seconds) {
    {
        const QSignalBlocker quietTimeline(timeline_);
        // Blocked so the slider's valueChanged does not write the rounded value back into
        // previewSecond_.
        timeline_->setValue(static_cast<int>(std::lround(seconds * 10)));
    }
    // While playing, only the clock is rebased and the next tick draws from the new second. When
    // still, a fresh frame is scheduled.
    if (Playing()) {
        playFrom_ = seconds;
        playClock_.restart();
    } else {
        SchedulePreview();
    }
}

void CLayoutDialog::ShowFrame(const PreviewFrame& frame) {
    // The QImage only wraps frame.pixels (4 bytes a pixel, rows width*4 apart). copy() gives the
    // pixmap data of its own that no longer depends on the frame.
    const QImage image(reinterpret_cast<const uchar*>(frame.pixels.data()), frame.width, frame.height, frame.width * 4,
                       QImage::Format_RGB32);
    QPixmap pixmap = QPixmap::fromImage(image.copy());
    // The frame was drawn in device pixels, so the ratio shows it at its logical size, sharp.
    pixmap.setDevicePixelRatio(preview_->devicePixelRatioF());
    preview_->setPixmap(pixmap);
}

bool CLayoutDialog::eventFilter(QObject* watched, QEvent* event) {
    // A preview of another size is drawn anew at that size (a playing one too, from its scheduled refresh).
    if (watched == preview_ && event->type() == QEvent::Resize) {
        SchedulePreview();
    }
    // The event is passed on, never consumed, so the label still handles its resize.
    return QDialog::eventFilter(watched, event);
}

void CLayoutDialog::FillControls(const LayoutOptions& o) {
    // Index 1 is the readable layout.
    layout_->setCurrentIndex(o.readable ? 1 : 0);
    stageWidth_->setValue(o.stageWidth);
    stageHeight_->setValue(o.stageHeight);
    fontScale_->setValue(o.fontScale);
    scrollArea_->setValue(o.scrollArea);
    bottomMargin_->setValue(o.bottomMargin);
    // WhenFull maps to combo indexes as kWait 0, kDrop 1, kOverlap 2.
    whenFull_->setCurrentIndex(o.whenFull == WhenFull::kDrop ? 1 : o.whenFull == WhenFull::kOverlap ? 2 : 0);
    maxDelay_->setValue(o.maxDelay);
    scrollTime_->setValue(o.scrollTime);
    maxOnScreen_->setValue(o.maxOnScreen);
    opacity_->setValue(o.opacity);
    outline_->setValue(o.outline);
    bold_->setChecked(o.bold);
    blockWords_->setText(ToQt(o.blockWordsFile));
    blockRegex_->setText(ToQt(o.blockRegexFile));
    mergeRepeats_->setValue(o.mergeRepeats);
}

LayoutOptions CLayoutDialog::ReadControls() const {
    LayoutOptions o;
    o.readable = layout_->currentIndex() == 1;
    // A stage needs both sides; one alone means the video's size.
    if (stageWidth_->value() >= 16 && stageHeight_->value() >= 16) {
        o.stageWidth = stageWidth_->value();
        o.stageHeight = stageHeight_->value();
    }
    o.fontScale = fontScale_->value();
    o.scrollArea = scrollArea_->value();
    o.bottomMargin = bottomMargin_->value();
    const int whenFull = whenFull_->currentIndex();
    o.whenFull = whenFull == 1 ? WhenFull::kDrop : whenFull == 2 ? WhenFull::kOverlap : WhenFull::kWait;
    o.maxDelay = maxDelay_->value();
    o.scrollTime = scrollTime_->value();
    o.maxOnScreen = maxOnScreen_->value();
    o.opacity = opacity_->value();
    o.outline = outline_->value();
    o.bold = bold_->isChecked();
    // The paths are trimmed, so surrounding spaces never become part of a file name.
    o.blockWordsFile = FromQt(blockWords_->text().trimmed());
    o.blockRegexFile = FromQt(blockRegex_->text().trimmed());
    o.mergeRepeats = mergeRepeats_->value();
    return o;
}

void CLayoutDialog::SchedulePreview() {
    // start() on a running single-shot timer restarts its 150 ms.
    previewTimer_.start();
}

void CLayoutDialog::BrowseInto(QLineEdit* edit, const QString& filter) {
    // The current text is the starting place. A cancelled dialog returns an empty path, and the
    // box then stays as it was.
    const QString path = QFileDialog::getOpenFileName(this, QString(), edit->text(), filter);
    if (!path.isEmpty()) {
        edit->setText(path);
        SchedulePreview();
    }
}

// Any exception below stops playing and shows its message in place of the frame.
void CLayoutDialog::RefreshPreview() {
    try {
        const std::string file = FromQt(previewFile_->text().trimmed());
        // Without a file, playing stops and the label shows a prompt instead of a frame.
        if (file.empty()) {
            StopPlaying();
            preview_->setPixmap(QPixmap());
            preview_->setText(QStringLiteral("选择一个弹幕文件"));
            return;
        }
        const AppSettings settings = session_.settings.Get();
        // comments_ is reloaded only when the path differs from loadedFile_, so moving through
        // time reuses the loaded comments.
        if (file != loadedFile_) {
            CommentFileStatus status;
            LoadCommentsInTimeOrder(file, comments_, settings.displayTime, status);
            loadedFile_ = file;
            // The timeline covers the last comment plus the tail. A last comment at 300.0 s gives
            // 310.0 s, a range of 0 to 3100 tenths, capped at previewSecond_'s own maximum.
            const double length = comments_.empty() ? 0.0 : comments_.back().playTime + kTail;
            // Blocked so the new range and value do not move previewSecond_ or restart the clock.
            const QSignalBlocker quietTimeline(timeline_);
            timeline_->setRange(0, static_cast<int>(std::ceil(std::clamp(length, 0.0, 360000.0) * 10)));
            // The density is counted over the timeline's length in seconds, in kDensitySpans
            // spans.
            timeline_->SetDensity(CountPerSpan(comments_, timeline_->maximum() / 10.0, kDensitySpans));
            timeline_->setValue(static_cast<int>(std::lround(previewSecond_->value() * 10)));
        }
        // The options are the application's settings with the dialog's unsaved layout in place of
        // the stored one.
        ConversionOptions options = ConversionOptionsFrom(settings, settings.newFormat);
        options.layout = ReadControls();
        const qreal ratio = preview_->devicePixelRatioF();
        // The room is measured in device pixels and is never less than 480 × 270 logical. For
        // example, 600 × 340 at ratio 2 gives 1200 × 680.
        const QSize room = preview_->contentsRect().size().expandedTo(QSize(kPreviewWidth, kPreviewHeight)) * ratio;
        const PreviewSize size = PreviewSizeWithin(options, room.width(), room.height());
        // The scratch file lives in the dialog's temporary directory, which is removed with the
        // dialog.
        const std::string scratch = FromQt(scratch_.filePath(QStringLiteral("preview")));
        if (Playing()) {
            // Converted whole once, so that every comment keeps its lane while it moves.
            WritePreviewScript(comments_, options, scratch);
            frames_ = std::make_unique<ScriptFrames>(scratch + ".ssa", size.width, size.height, kPreviewBackground);
            // The current second is shown at once rather than waiting for the next tick.
            ShowFrame(frames_->At(previewSecond_->value()));
            return;
        }
        // When still, only the frame at the chosen second is drawn.
        ShowFrame(PreviewLayout(comments_, options, previewSecond_->value(), size.width, size.height, scratch));
    } catch (const std::exception& fault) {
        StopPlaying();
        preview_->setPixmap(QPixmap());
        preview_->setText(QString::fromUtf8(fault.what()));
    }
}

void CLayoutDialog::FollowSettingsDialog(std::optional<LayoutOptions>& pending) {
    // Only the pointer is kept, so `pending` must outlive the dialog. Options filled from it
    // replace those from the session.
    pending_ = &pending;
    if (pending) {
        FillControls(*pending);
    }
}

void CLayoutDialog::showEvent(QShowEvent* event) {
    // The dialog is fitted before the base show handling.
    FitScrolledDialog(*this, *scroll_);
    QDialog::showEvent(event);
}

void CLayoutDialog::accept() {
    // When following the settings dialog, nothing is written: the controls go to `pending` only.
    if (pending_ != nullptr) {
        *pending_ = ReadControls();
        QDialog::accept();
        return;
    }
    try {
        // A failed save, or an exception, only shows a warning; the dialog closes either way.
        if (const Outcome saved = SaveLayoutOptions(session_.options, ReadControls()); !saved) {
            QMessageBox::warning(this, QStringLiteral("布局"), ToQt(saved.Message()));
        }
    } catch (const std::exception& fault) {
        QMessageBox::warning(this, QStringLiteral("布局"), QString::fromUtf8(fault.what()));
    }
    QDialog::accept();
}

}  // namespace quorbel
