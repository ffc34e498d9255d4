// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Conversion presets: "*.tcfg" files beside the program that hold the conversion part of the settings alone. The
// settings dialog binds its controls to ConversionControls and calls these functions.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "settings/app_settings.h"

namespace quorbel {

// The conversion controls of the settings dialog, as values.
struct ConversionControls {
    bool convertScrolling = true;  // check box 1008
    bool convertBottom = true;     // 1009
    bool convertTop = true;        // 1010
    bool effectsOnly = false;      // 1011
    bool oldFormat = false;        // 1015 "旧Tivok弹幕格式": ticked when newFormat is 0
    bool scrollBackoff = true;     // 1030
    std::string fontName;          // the dialog's own font, shown on button 1012
    int spacingBig = 2;            // slider 1031, 0..10
    int spacingMedium = 1;         // slider 1032, 0..10
    int spacingSmall = 1;          // slider 1033, 0..10
    int displayTimeTenths = 30;    // slider 1034, 20..100

    bool operator==(const ConversionControls&) const = default;
};

inline constexpr const char* kCurrentSettingsItem = "当前配置";
inline constexpr const char* kDefaultsItem = "默认配置";

// The controls as the dialog fills them from the settings: a box ticked when its setting is 1, the sliders at
// the spacings and at trunc(displayTime × 10), each kept inside its range as a slider keeps its position.
ConversionControls ControlsFromSettings(const AppSettings& settings);

// What OK stores: flags 1 or 0, newFormat 1 unless 1015 is ticked, displayTime = slider 1034 / 10.
void StoreControls(const ConversionControls& controls, AppSettings& settings);

// Slider 1034's position for a display time in seconds: trunc(seconds × 10) within 20..100.
int DisplayTimeSliderPosition(double seconds);

// The caption of the font button, "字体:%s".
std::string FontButtonCaption(const std::string& fontName);

// The combo box 1035: "当前配置", "默认配置", then one item per "*.tcfg" file of the program folder, named
// without its extension, sorted by name. selectFirst: at least one preset exists, so item 0 is selected.
struct PresetList {
    std::vector<std::string> items;
    bool selectFirst = false;
};
PresetList ListPresets(const std::string& programFolder);

// Fills the controls from the item picked in the combo box: 0 the current settings (the dialog then refills its
// other controls from the settings too), 1 the defaults file "default.conf", 2 and above the preset file named
// by the item's text. False when the file cannot be opened or its first line is not "1.23": the controls stay.
// A file that ends early leaves the controls of its missing lines as they are.
bool ApplyPresetChoice(const std::string& programFolder, int index, const std::string& itemText,
                       const AppSettings& current, ConversionControls& controls);

// "当前配置n" with the smallest n >= 1 whose file does not exist yet.
std::string ProposedPresetName(const std::string& programFolder);

// The preset file for a typed name: the name in the program folder, with ".tcfg" appended unless the name
// already holds it.
std::string PresetFilePath(const std::string& programFolder, const std::string& typedName);

// The 12 lines of a preset file for the controls, CR LF ended.
std::string FormatPresetFile(const ConversionControls& controls);

// A preset's name as the name dialog shows and edits it.
struct PresetName {
    std::string folder;  // the program folder with a "/" after it: the dialog's caption
    std::string name;    // the proposal, then what was typed
};

// The save button: proposes a name and lets confirmName edit it; confirmName returns false when the dialog was not
// closed with OK. Then replaces the preset file. Returns the path written; none when cancelled, when the name is
// refused, or when the file could not be written (not reported to the user). A name that would give a preset
// without a listed name (empty, blank, or ".tcfg" alone) is refused with kEmptyPresetNameMessage through tell. The
// dialog lists the presets again after a save.
inline constexpr char kEmptyPresetNameMessage[] = "配置名称不能为空，请重新保存。";
std::optional<std::string> SavePreset(const std::string& programFolder, const ConversionControls& controls,
                                      const std::function<bool(PresetName&)>& confirmName,
                                      const std::function<void(const std::string&)>& tell = {});

}  // namespace quorbel
