// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings dialog: every setting, conversion presets, the defaults file, the font and the save folder.
// OK stores the controls into the main window's settings; Cancel drops them.
#include <QDialog>
#include <QString>
#include <optional>
#include <string>

#include "app/session.h"
#include "convert/layout_options.h"
#include "settings/download_options.h"
#include "settings/presets.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSlider;

namespace quorbel {

class CConfigDialog : public QDialog {
    Q_OBJECT
  public:
    CConfigDialog(Session& session, QWidget* parent = nullptr);

    // The tip of the display-time slider for a position in tenths of a second: "3.5s".
    static QString DisplayTimeTip(int position);

    // Fills every control from the settings (the font name included).
    void FillControls(const AppSettings& settings);
    // The settings with the controls' values in place of the fields the dialog shows.
    AppSettings ReadControls(AppSettings settings) const;
    void FillConversion(const ConversionControls& controls);
    ConversionControls ReadConversion() const;

    void accept() override;

  private:
    void ListPresets();
    void ApplyPresetChoice(int index);
    void SavePreset();
    void BrowseFolder();
    void ChooseFont();
    void LoadDefaults();
    void SetFontName(const std::string& name);
    void UpdateDisplayTimeTip(int position);
    void SavePlayInfoHost();

    Session& session_;
    std::string fontName_;  // the dialog's own copy until OK
    // What 下载选项 and 布局 were left with; stored at OK.
    std::optional<DownloadOptions> pendingDownload_;
    std::optional<LayoutOptions> pendingLayout_;

    QLineEdit* serverAddress_;
    QLineEdit* playInfoHost_;  // kept in the options file, not in the settings
    QLineEdit* saveFolder_;
    QCheckBox* downloadVideo_;
    QCheckBox* useBrowserCache_;
    QComboBox* presets_;
    QCheckBox* convertScrolling_;
    QCheckBox* convertBottom_;
    QCheckBox* convertTop_;
    QCheckBox* effectsOnly_;
    QCheckBox* scrollBackoff_;
    QCheckBox* oldFormat_;
    QPushButton* fontButton_;
    QSlider* spacingBig_;
    QSlider* spacingMedium_;
    QSlider* spacingSmall_;
    QSlider* displayTime_;
};

}  // namespace quorbel
