// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/config_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QToolTip>
#include <QVBoxLayout>

#include "app/layout_options_file.h"
#include "app/own_files.h"
#include "platform/paths.h"
#include "platform/save_folder.h"
#include "settings/presets.h"
#include "settings/settings_file.h"
#include "text/c_numbers.h"
#include "ui/control_ids.h"
#include "ui/dialog_button.h"
#include "ui/dialog_units.h"
#include "ui/download_options_dialog.h"
#include "ui/file_name_confirm_dialog.h"
#include "ui/keyboard_navigation.h"
#include "ui/layout_dialog.h"
#include "ui/qt_text.h"

namespace quorbel {

namespace {

// The object name is what ControlName gives, so tests and the keyboard set-up find the box by its
// control id.
QCheckBox* MakeCheckBox(const char* text, const QString& name, QWidget* parent) {
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(name);
    return box;
}

// A page step of 1 makes a click beside the handle move it by one unit, as the arrow keys do.
QSlider* MakeSlider(const QString& name, int minimum, int maximum, QWidget* parent) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    slider->setRange(minimum, maximum);
    slider->setPageStep(1);
    slider->setTickPosition(QSlider::TicksBelow);
    // The 20 to 100 display-time slider spans 80 and gets a tick every 10. The 0 to 10 spacing
    // sliders span exactly 10, which is not over 10, so they get a tick every 1.
    slider->setTickInterval(maximum - minimum > 10 ? 10 : 1);
    return slider;
}

}  // namespace

CConfigDialog::CConfigDialog(Session& session, QWidget* parent)
    : QDialog(parent), session_(session), fontName_(session.settings.Get().fontName) {
    setObjectName(QStringLiteral("CConfigDialog"));
    setWindowTitle(QStringLiteral("设置"));

    auto* download = new QGroupBox(QStringLiteral("下载设置"), this);
    serverAddress_ = new QLineEdit(download);
    serverAddress_->setObjectName(ControlName(ConfigControl::ServerAddress));
    auto* browse = MakeDialogButton("改变保存路径", ControlName(ConfigControl::BrowseFolder), download);
    saveFolder_ = new QLineEdit(download);
    saveFolder_->setObjectName(ControlName(ConfigControl::SaveFolder));
    downloadVideo_ = MakeCheckBox("下载FLV视频", ControlName(ConfigControl::DownloadVideo), download);
    useBrowserCache_ = MakeCheckBox("从IE缓存中获取已有视频", ControlName(ConfigControl::UseBrowserCache), download);
    auto* downloadLayout = new QGridLayout(download);
    downloadLayout->addWidget(new QLabel(QStringLiteral("Tivok服务器地址    http://"), download), 0, 0);
    downloadLayout->addWidget(serverAddress_, 0, 1);
    // Beside the comment server: a site on another port serves its play-info documents there too.
    playInfoHost_ = new QLineEdit(ToQt(session.options.Download().playInfoHost), download);
    playInfoHost_->setObjectName(QStringLiteral("playInfoHost"));
    // The placeholder shows the site's own host, which is what an empty box stands for.
    playInfoHost_->setPlaceholderText(ToQt(session.site.playInfoHost));
    playInfoHost_->setToolTip(QStringLiteral("视频分段地址从这里取；留空则用 %1").arg(ToQt(session.site.playInfoHost)));
    auto* playInfoRow = new QHBoxLayout;
    playInfoRow->addWidget(new QLabel(QStringLiteral("视频信息地址 http://"), download));
    playInfoRow->addWidget(playInfoHost_, 1);
    downloadLayout->addLayout(playInfoRow, 0, 2);
    downloadLayout->addWidget(browse, 1, 0);
    downloadLayout->addWidget(saveFolder_, 1, 1, 1, 2);
    downloadLayout->addWidget(downloadVideo_, 2, 0);
    downloadLayout->addWidget(useBrowserCache_, 2, 1, 1, 2);
    downloadLayout->setColumnStretch(1, 1);

    auto* conversion = new QGroupBox(QStringLiteral("转换设置"), this);
    auto* savePreset = MakeDialogButton("保存当前转换设置", ControlName(ConfigControl::SavePreset), conversion);
    presets_ = new QComboBox(conversion);
    presets_->setObjectName(ControlName(ConfigControl::Presets));
    presets_->setEditable(true);
    // With NoInsert, text typed into the editable box never adds an item, so the list only ever
    // holds what ListPresets put there.
    presets_->setInsertPolicy(QComboBox::NoInsert);
    convertScrolling_ =
        MakeCheckBox("转换普通模式（从右向左飞）", ControlName(ConfigControl::ConvertScrolling), conversion);
    convertBottom_ = MakeCheckBox("转换底部渐隐", ControlName(ConfigControl::ConvertBottom), conversion);
    convertTop_ = MakeCheckBox("转换顶部渐隐", ControlName(ConfigControl::ConvertTop), conversion);
    effectsOnly_ = MakeCheckBox("仅保留特效字幕(不完善)", ControlName(ConfigControl::EffectsOnly), conversion);
    scrollBackoff_ = MakeCheckBox("滚动退避", ControlName(ConfigControl::ScrollBackoff), conversion);
    oldFormat_ = MakeCheckBox("旧Tivok弹幕格式", ControlName(ConfigControl::OldFormat), conversion);
    auto* conversionLayout = new QGridLayout(conversion);
    conversionLayout->addWidget(savePreset, 0, 0);
    auto* presetRow = new QHBoxLayout;
    presetRow->addWidget(new QLabel(QStringLiteral("载入转换设置"), conversion));
    presetRow->addWidget(presets_, 1);
    conversionLayout->addLayout(presetRow, 0, 1);
    conversionLayout->addWidget(convertScrolling_, 1, 0);
    conversionLayout->addWidget(convertBottom_, 1, 1);
    conversionLayout->addWidget(convertTop_, 2, 0);
    conversionLayout->addWidget(effectsOnly_, 2, 1);
    conversionLayout->addWidget(scrollBackoff_, 3, 0);
    conversionLayout->addWidget(oldFormat_, 3, 1);

    auto* advanced = new QGroupBox(QStringLiteral("高级转换设置"), this);
    fontButton_ = MakeDialogButton("字体", ControlName(ConfigControl::FontButton), advanced);
    spacingBig_ = MakeSlider(ControlName(ConfigControl::SpacingBig), 0, 10, advanced);
    spacingMedium_ = MakeSlider(ControlName(ConfigControl::SpacingMedium), 0, 10, advanced);
    spacingSmall_ = MakeSlider(ControlName(ConfigControl::SpacingSmall), 0, 10, advanced);
    displayTime_ = MakeSlider(ControlName(ConfigControl::DisplayTime), 20, 100, advanced);
    auto* advancedLayout = new QGridLayout(advanced);
    advancedLayout->addWidget(fontButton_, 0, 0, 1, 2);
    advancedLayout->addWidget(new QLabel(QStringLiteral("大号字间距"), advanced), 1, 0);
    advancedLayout->addWidget(spacingBig_, 1, 1);
    advancedLayout->addWidget(new QLabel(QStringLiteral("中号字间距"), advanced), 2, 0);
    advancedLayout->addWidget(spacingMedium_, 2, 1);
    advancedLayout->addWidget(new QLabel(QStringLiteral("小号字间距"), advanced), 3, 0);
    advancedLayout->addWidget(spacingSmall_, 3, 1);
    advancedLayout->addWidget(new QLabel(QStringLiteral("字幕显示时间(s)"), advanced), 4, 0);
    advancedLayout->addWidget(displayTime_, 4, 1);
    advancedLayout->setColumnStretch(1, 1);

    auto* defaults = MakeDialogButton("载入默认值", ControlName(ConfigControl::LoadDefaults), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(defaults);
    buttons->addStretch(1);
    AddOkCancelButtons(*this, buttons, "使用这些设置", "放弃修改", kWrittenOkCancel);
    // In the free space of the button row, so that no other control moves.
    auto* layoutButton = MakeDialogButton("布局", "layoutButton", this);
    auto* downloadButton = MakeDialogButton("下载选项", "downloadOptionsButton", this);
    // After AddOkCancelButtons the row holds defaults (0), the stretch (1), then OK and Cancel.
    // Inserting at 1 and then at 2 gives defaults, 布局, 下载选项, the stretch, OK, Cancel.
    buttons->insertWidget(1, layoutButton);
    buttons->insertWidget(2, downloadButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(download);
    layout->addWidget(conversion);
    layout->addWidget(advanced);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(browse, &QPushButton::clicked, this, &CConfigDialog::BrowseFolder);
    connect(defaults, &QPushButton::clicked, this, &CConfigDialog::LoadDefaults);
    connect(downloadButton, &QPushButton::clicked, this, [this] {
        // The child dialog is modal and gets the pending slot, not the session's options, so what
        // it is left with waits for this dialog's OK.
        CDownloadOptionsDialog dialog(session_, this);
        dialog.FollowSettingsDialog(pendingDownload_);
        dialog.exec();
    });
    connect(layoutButton, &QPushButton::clicked, this, [this] {
        CLayoutDialog dialog(session_, this);
        dialog.FollowSettingsDialog(pendingLayout_);
        dialog.exec();
    });
    connect(fontButton_, &QPushButton::clicked, this, &CConfigDialog::ChooseFont);
    connect(savePreset, &QPushButton::clicked, this, &CConfigDialog::SavePreset);
    // activated fires only on a choice the user makes. The setCurrentIndex calls in ListPresets
    // therefore apply no preset.
    connect(presets_, &QComboBox::activated, this, &CConfigDialog::ApplyPresetChoice);
    // valueChanged also fires for setValue in FillConversion, so the tip follows presets and
    // defaults as well as dragging.
    connect(displayTime_, &QSlider::valueChanged, this, &CConfigDialog::UpdateDisplayTimeTip);

    // The controls are filled before the preset list, so the list's selection never changes what
    // the controls show.
    FillControls(session_.settings.Get());
    ListPresets();
    const DialogUnits units(font());
    // A size of 316 by 280 dialog units scales with the font, and expandedTo keeps the dialog from
    // being smaller than its content needs.
    resize(units.Size(316, 280).expandedTo(sizeHint()));
    AddButtonHelp(*this, {{ControlName(ConfigControl::BrowseFolder), "选择保存视频和字幕的文件夹", {}},
                          {ControlName(ConfigControl::SavePreset), "把当前的转换设置存为一个预设", {}},
                          {ControlName(ConfigControl::FontButton), "选择字幕的字体", {}},
                          {ControlName(ConfigControl::LoadDefaults), "载入 default.conf 中的设置", {}},
                          {"layoutButton", "字幕布局、屏蔽与合并的选项，带预览", {}},
                          {"downloadOptionsButton", "同时使用的连接数与视频格式", {}}});
}

QString CConfigDialog::DisplayTimeTip(int position) {
    // Position 35 gives 3.5 and "3.5s"; the slider's minimum, 20, gives "2.0s".
    return ToQt(FormatFixed(position / 10.0, 1) + "s");
}

void CConfigDialog::UpdateDisplayTimeTip(int position) {
    const QString tip = DisplayTimeTip(position);
    displayTime_->setToolTip(tip);
    // The tip pops up at the cursor only while the handle is held. Values set by the code only
    // change the stored tooltip.
    if (displayTime_->isSliderDown()) {
        QToolTip::showText(QCursor::pos(), tip, displayTime_);
    }
}

void CConfigDialog::SetFontName(const std::string& name) {
    fontName_ = name;
    // The caption comes from FontButtonCaption, so the button itself shows which face is chosen.
    fontButton_->setText(ToQt(FontButtonCaption(name)));
}

void CConfigDialog::FillControls(const AppSettings& settings) {
    serverAddress_->setText(ToQt(settings.serverAddress));
    saveFolder_->setText(ToQt(settings.defaultSaveFolder));
    // The settings keep these flags as integers. Only exactly 1 ticks a box, and at OK
    // ReadControls writes back 1 or 0.
    downloadVideo_->setChecked(settings.downloadVideo == 1);
    useBrowserCache_->setChecked(settings.useBrowserCache == 1);
    // The conversion fields go through ControlsFromSettings, the counterpart of the StoreControls
    // call in ReadControls.
    FillConversion(ControlsFromSettings(settings));
}

void CConfigDialog::FillConversion(const ConversionControls& controls) {
    convertScrolling_->setChecked(controls.convertScrolling);
    convertBottom_->setChecked(controls.convertBottom);
    convertTop_->setChecked(controls.convertTop);
    effectsOnly_->setChecked(controls.effectsOnly);
    scrollBackoff_->setChecked(controls.scrollBackoff);
    oldFormat_->setChecked(controls.oldFormat);
    SetFontName(controls.fontName);
    spacingBig_->setValue(controls.spacingBig);
    spacingMedium_->setValue(controls.spacingMedium);
    spacingSmall_->setValue(controls.spacingSmall);
    displayTime_->setValue(controls.displayTimeTenths);
    // setValue emits nothing when the value is unchanged, so the tip is refreshed here directly.
    UpdateDisplayTimeTip(displayTime_->value());
}

ConversionControls CConfigDialog::ReadConversion() const {
    ConversionControls controls;
    controls.convertScrolling = convertScrolling_->isChecked();
    controls.convertBottom = convertBottom_->isChecked();
    controls.convertTop = convertTop_->isChecked();
    controls.effectsOnly = effectsOnly_->isChecked();
    controls.scrollBackoff = scrollBackoff_->isChecked();
    controls.oldFormat = oldFormat_->isChecked();
    // The font comes from the dialog's own copy, which only ChooseFont and FillConversion change.
    controls.fontName = fontName_;
    controls.spacingBig = spacingBig_->value();
    controls.spacingMedium = spacingMedium_->value();
    controls.spacingSmall = spacingSmall_->value();
    controls.displayTimeTenths = displayTime_->value();
    return controls;
}

// The settings come in by value: fields the dialog does not show keep what the caller passed, and
// only the shown ones are replaced.
AppSettings CConfigDialog::ReadControls(AppSettings settings) const {
    settings.serverAddress = FromQt(serverAddress_->text());
    settings.defaultSaveFolder = FromQt(saveFolder_->text());
    settings.downloadVideo = downloadVideo_->isChecked() ? 1 : 0;
    settings.useBrowserCache = useBrowserCache_->isChecked() ? 1 : 0;
    StoreControls(ReadConversion(), settings);
    return settings;
}

void CConfigDialog::BrowseFolder() {
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("选择保存文件夹"),
                                                             ToQt(ResolveSaveFolder(FromQt(saveFolder_->text()))));
    if (!folder.isEmpty()) {
        saveFolder_->setText(folder);
    }
}

// Only the face is used: the converter sets the sizes.
void CConfigDialog::ChooseFont() {
    bool ok = false;
    const QFont chosen =
        QFontDialog::getFont(&ok, QFont(ToQt(fontName_), 12), this, QString(), QFontDialog::ScalableFonts);
    if (ok) {
        SetFontName(FromQt(chosen.family()));
    }
}

// Goes straight into the main window's settings; Cancel does not undo it.
void CConfigDialog::LoadDefaults() {
    AppSettings settings = session_.settings.Get();
    // The settings are stored only when LoadSettingsFile returns 0. The controls are refilled from
    // the session either way, so edits made in the dialog before this are dropped.
    if (LoadSettingsFile(DefaultsFilePath(session_.programFolder), settings) == 0) {
        session_.settings.Set(settings);
    }
    FillControls(session_.settings.Get());
}

void CConfigDialog::ListPresets() {
    const PresetList list = quorbel::ListPresets(session_.programFolder);
    presets_->clear();
    for (const std::string& item : list.items) {
        presets_->addItem(ToQt(item));
    }
    // An index of -1 leaves the box showing no item rather than the first one.
    presets_->setCurrentIndex(list.selectFirst ? 0 : -1);
}

void CConfigDialog::ApplyPresetChoice(int index) {
    const AppSettings current = session_.settings.Get();
    // Index 0 refills every control from the stored settings, the download fields included, and
    // drops any edits made since.
    if (index == 0) {
        FillControls(current);
        return;
    }
    // The controls start from what the dialog shows, and they are put back into the dialog only
    // when quorbel::ApplyPresetChoice returns true.
    ConversionControls controls = ReadConversion();
    if (quorbel::ApplyPresetChoice(session_.programFolder, index, FromQt(presets_->itemText(index)), current,
                                   controls)) {
        FillConversion(controls);
    }
}

void CConfigDialog::SavePreset() {
    // Two callbacks are passed. The first lets the user confirm or edit the proposed name, and a
    // cancelled dialog returns false. The second shows a message in an information box. The list
    // is reloaded only after a save.
    const auto saved = quorbel::SavePreset(
        session_.programFolder, ReadConversion(),
        [this](PresetName& proposal) {
            CFileNameConfirmDialog confirm(proposal.folder, proposal.name, this);
            return confirm.exec() == QDialog::Accepted;
        },
        [this](const std::string& message) { QMessageBox::information(this, windowTitle(), ToQt(message)); });
    if (saved) {
        ListPresets();
    }
}

void CConfigDialog::accept() {
    const QString folder = saveFolder_->text();
    const QString where = ToQt(ResolveSaveFolder(FromQt(folder)));  // the text is stored as typed
    // A missing folder is only offered for creation. Whether the user answers No or mkpath fails,
    // the settings are still stored below.
    if (!QDir(where).exists()) {
        const auto answer = QMessageBox::question(this, QStringLiteral("一定要选是，否则保存不了视频字幕我可不负责哦~"),
                                                  QStringLiteral("%1 路径不存在，将要创建 ").arg(folder),
                                                  QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::Yes && !QDir().mkpath(where)) {
            QMessageBox::information(this, QStringLiteral("告诉你一个不幸的消息。。"),
                                     QStringLiteral("文件夹创建失败，请手动建立！"));
        }
    }
    // The dialog's values are laid over the current settings, so the fields it does not show are
    // kept.
    const AppSettings chosen = ReadControls(session_.settings.Get());
    session_.settings.Update([&chosen](AppSettings& settings) {
        // The column widths are taken from the settings as they stand inside Update, so the copy
        // read earlier does not overwrite widths the main window set in the meantime.
        const auto widths = settings.columnWidths;
        settings = chosen;
        settings.columnWidths = widths;
    });
    // Written now, not only when the window closes, so that a crash or a kill does not lose what OK confirmed.
    SaveSettingsFile(session_);
    // What 下载选项 and 布局 took is stored with the rest, only now; the play-info host after it, so that it holds.
    Outcome saved;
    if (pendingDownload_) {
        saved = session_.options.Save(*pendingDownload_);
    }
    // The layout options are saved only while the result is still good. After a failed download
    // save they are skipped, and that first failure is the one reported.
    if (pendingLayout_ && saved) {
        try {
            saved = SaveLayoutOptions(session_.options, *pendingLayout_);
        } catch (const std::exception& fault) {
            // An exception becomes a failed outcome, so the user sees its message and the dialog
            // still closes.
            saved = Outcome(OutcomeKind::Failed, fault.what());
        }
    }
    if (!saved) {
        QMessageBox::warning(this, windowTitle(), ToQt(saved.Message()));
    }
    // This reads session_.options.Download() after the pending download options were saved, so the
    // host is written on top of them and does not undo them.
    SavePlayInfoHost();
    // The dialog closes even after a warning; the settings update above has already taken place.
    QDialog::accept();
}

// Written only when it changed, so that a program folder without the options file keeps none.
void CConfigDialog::SavePlayInfoHost() {
    QString host = playInfoHost_->text().trimmed();
    if (host.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive)) {
        host.remove(0, 7);
    }
    while (host.endsWith(QLatin1Char('/'))) {
        host.chop(1);
    }
    DownloadOptions options = session_.options.Download();
    // When the cleaned text equals the stored host, nothing is saved, not even after a change of
    // spaces or slashes alone.
    if (FromQt(host) == options.playInfoHost) {
        return;
    }
    options.playInfoHost = FromQt(host);
    if (const Outcome saved = session_.options.Save(options); !saved) {
        QMessageBox::warning(this, windowTitle(), ToQt(saved.Message()));
    }
}

}  // namespace quorbel
