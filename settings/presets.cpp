// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/presets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "platform/atomic_file.h"
#include "platform/diagnostics.h"
#include "platform/own_text_file.h"
#include "platform/paths.h"
#include "text/c_numbers.h"

namespace quorbel {
namespace {

// Both defaults files and presets must begin with this line, and a file with any other first line
// is refused.
constexpr const char* kVersionLine = "1.23";
constexpr const char* kPresetExtension = ".tcfg";

// Out-of-range spacings are clamped to the slider's range: 15 becomes 10 and -3 becomes 0.
int SpacingSliderPosition(int spacing) {
    return std::clamp(spacing, 0, 10);
}

// Reads the optional tail shared by presets and the defaults file: font, three spacings, display time.
void ReadTail(OwnFileLines& lines, ConversionControls& controls) {
    // Every field is optional. When the file ends early, the remaining controls keep their current
    // values.
    if (auto font = lines.Next()) {
        controls.fontName = std::move(*font);
    }
    for (int* slider : {&controls.spacingBig, &controls.spacingMedium, &controls.spacingSmall}) {
        if (auto line = lines.Next()) {
            *slider = SpacingSliderPosition(CAtoi(*line));
        }
    }
    if (auto line = lines.Next()) {
        // The seconds go through DisplayTimeSliderPosition, so "3.5" sets position 35.
        controls.displayTimeTenths = DisplayTimeSliderPosition(CAtof(*line));
    }
}

// A box is ticked by the value 1 only.
void ReadTick(OwnFileLines& lines, bool& box) {
    if (auto line = lines.Next()) {
        // Only a value of 1 ticks the box, while "2" or text leaves it unticked. A missing line
        // leaves it unchanged.
        box = CAtoi(*line) == 1;
    }
}

void ReadNewFormat(OwnFileLines& lines, bool& oldFormatBox) {
    if (auto line = lines.Next()) {
        // The file holds the new-format flag, but the box is the old-format one, so 0 ticks it.
        oldFormatBox = CAtoi(*line) == 0;
    }
}

bool ApplyDefaultsFile(const std::string& path, ConversionControls& controls) {
    OwnFileLines lines(path);
    // The version is checked before anything is read, so a refused file leaves controls untouched.
    if (!lines.Opened() || lines.Next() != kVersionLine) {
        return false;
    }
    // Server address, save folder and the video download belong to the download settings.
    lines.Skip(3);
    ReadTick(lines, controls.convertScrolling);
    ReadTick(lines, controls.convertBottom);
    ReadTick(lines, controls.convertTop);
    ReadTick(lines, controls.effectsOnly);
    ReadNewFormat(lines, controls.oldFormat);
    // The line before the widths gives how many width lines follow, and all of them are skipped.
    lines.Skip(CAtoi(lines.NextOrEmpty()));  // the column widths
    lines.Skip(1);                           // the browser cache
    ReadTick(lines, controls.scrollBackoff);
    ReadTail(lines, controls);
    return true;
}

bool ApplyPresetFile(const std::string& path, ConversionControls& controls) {
    OwnFileLines lines(path);
    if (!lines.Opened() || lines.Next() != kVersionLine) {
        return false;
    }
    // The field order matches what FormatPresetFile writes.
    ReadTick(lines, controls.convertScrolling);
    ReadTick(lines, controls.convertBottom);
    ReadTick(lines, controls.convertTop);
    ReadTick(lines, controls.effectsOnly);
    ReadNewFormat(lines, controls.oldFormat);
    ReadTick(lines, controls.scrollBackoff);
    ReadTail(lines, controls);
    return true;
}

std::string PresetCandidate(const std::string& programFolder, int n) {
    // The candidate name is kCurrentSettingsItem followed by n and ".tcfg" in the program folder.
    return JoinPath(programFolder, std::string(kCurrentSettingsItem) + FormatInt(n) + kPresetExtension);
}

}  // namespace

int DisplayTimeSliderPosition(double seconds) {
    // Tenths of a second, truncated: 3.57 gives 35 and 12 gives 120, which is then capped to 100.
    const double position = std::trunc(seconds * 10);
    // Written as a negation so that NaN, which fails every comparison, also gives the minimum of
    // 20.
    if (!(position >= 20)) {
        return 20;  // also NaN
    }
    return position > 100 ? 100 : static_cast<int>(position);
}

ConversionControls ControlsFromSettings(const AppSettings& settings) {
    ConversionControls c;
    c.convertScrolling = settings.convertScrolling == 1;
    c.convertBottom = settings.convertBottom == 1;
    c.convertTop = settings.convertTop == 1;
    c.effectsOnly = settings.effectsOnly == 1;
    // The settings hold a new-format flag, and the control is its inverse.
    c.oldFormat = settings.newFormat == 0;
    c.scrollBackoff = settings.scrollBackoff == 1;
    c.fontName = settings.fontName;
    c.spacingBig = SpacingSliderPosition(settings.spacingBig);
    c.spacingMedium = SpacingSliderPosition(settings.spacingMedium);
    c.spacingSmall = SpacingSliderPosition(settings.spacingSmall);
    c.displayTimeTenths = DisplayTimeSliderPosition(settings.displayTime);
    return c;
}

void StoreControls(const ConversionControls& controls, AppSettings& settings) {
    settings.convertScrolling = controls.convertScrolling ? 1 : 0;
    settings.convertBottom = controls.convertBottom ? 1 : 0;
    settings.convertTop = controls.convertTop ? 1 : 0;
    settings.effectsOnly = controls.effectsOnly ? 1 : 0;
    settings.newFormat = controls.oldFormat ? 0 : 1;
    settings.scrollBackoff = controls.scrollBackoff ? 1 : 0;
    settings.fontName = controls.fontName;
    settings.spacingBig = controls.spacingBig;
    settings.spacingMedium = controls.spacingMedium;
    settings.spacingSmall = controls.spacingSmall;
    // The slider counts tenths, so position 35 is stored as 3.5 seconds.
    settings.displayTime = controls.displayTimeTenths / 10.0;
}

std::string FontButtonCaption(const std::string& fontName) {
    return "字体:" + fontName;
}

PresetList ListPresets(const std::string& programFolder) {
    PresetList list;
    list.items = {kCurrentSettingsItem, kDefaultsItem};
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overloads mean an unreadable folder or entry ends the listing instead of
    // throwing, and only the items found so far are kept.
    for (std::filesystem::directory_iterator it(programFolder, error), end; !error && it != end; it.increment(error)) {
        const std::string file = it->path().filename().string();
        // Requiring more than five characters leaves at least one character before ".tcfg". The
        // listed name runs up to the last ".", so "a.b.tcfg" is listed as "a.b".
        if (file.size() > 5 && file.ends_with(kPresetExtension) && it->is_regular_file(error)) {
            names.push_back(file.substr(0, file.rfind('.')));
        }
    }
    // The Windows file system lists names in order; a Linux one in no order the user could follow.
    std::sort(names.begin(), names.end());
    // The items start with the two fixed entries, and selectFirst is set only when at least one
    // preset file was found.
    list.selectFirst = !names.empty();
    list.items.insert(list.items.end(), names.begin(), names.end());
    return list;
}

bool ApplyPresetChoice(const std::string& programFolder, int index, const std::string& itemText,
                       const AppSettings& current, ConversionControls& controls) {
    // The index follows the list that ListPresets builds: a negative index means no selection, 0
    // is the current settings, 1 is default.conf, and higher indices are files named by their item
    // text.
    if (index < 0) {
        return false;
    }
    if (index == 0) {
        controls = ControlsFromSettings(current);
        return true;
    }
    if (index == 1) {
        return ApplyDefaultsFile(JoinPath(programFolder, "default.conf"), controls);
    }
    return ApplyPresetFile(JoinPath(programFolder, itemText + kPresetExtension), controls);
}

std::string ProposedPresetName(const std::string& programFolder) {
    // The first n with no file wins, so gaps are reused: with only the preset numbered 2 present,
    // 1 is proposed.
    int n = 1;
    while (PathExists(PresetCandidate(programFolder, n))) {
        ++n;
    }
    return kCurrentSettingsItem + FormatInt(n);
}

std::string PresetFilePath(const std::string& programFolder, const std::string& typedName) {
    std::string path = JoinPath(programFolder, typedName);
    // The extension is added unless the typed name already contains ".tcfg" anywhere. "a" becomes
    // "a.tcfg", while "a.tcfg" is kept.
    if (typedName.find(kPresetExtension) == std::string::npos) {
        path += kPresetExtension;
    }
    return path;
}

std::string FormatPresetFile(const ConversionControls& controls) {
    std::string out;
    AppendOwnFileLine(out, kVersionLine);
    // The new-format flag is written inverted from the box, which is the order and sense that
    // ApplyPresetFile reads back.
    for (bool box : {controls.convertScrolling, controls.convertBottom, controls.convertTop, controls.effectsOnly,
                     !controls.oldFormat, controls.scrollBackoff}) {
        AppendOwnFileLine(out, box ? "1" : "0");
    }
    AppendOwnFileLine(out, controls.fontName);
    for (int slider : {controls.spacingBig, controls.spacingMedium, controls.spacingSmall}) {
        AppendOwnFileLine(out, FormatInt(slider));
    }
    // Tenths are turned back into seconds, so 35 is written through FormatFixed with 6 digits as
    // 3.5.
    AppendOwnFileLine(out, FormatFixed(controls.displayTimeTenths / 10.0, 6));
    return out;
}

std::optional<std::string> SavePreset(const std::string& programFolder, const ConversionControls& controls,
                                      const std::function<bool(PresetName&)>& confirmName,
                                      const std::function<void(const std::string&)>& tell) {
    PresetName naming{programFolder + "/", ProposedPresetName(programFolder)};
    // confirmName may change naming.name, and a false result means the user cancelled, so nothing
    // is written.
    if (!confirmName(naming)) {
        return std::nullopt;
    }
    const std::string path = PresetFilePath(programFolder, naming.name);
    // The list shows a preset by its file name up to the last "."; a file without such a name is never listed.
    const std::string fileName = path.substr(path.rfind('/') + 1);
    const std::string listed = fileName.substr(0, fileName.rfind('.'));
    // A name that is empty or made only of blanks, such as " .tcfg", would list as blank, so it is
    // refused with a message.
    if (listed.find_first_not_of(" \t") == std::string::npos) {
        if (tell) {
            tell(kEmptyPresetNameMessage);
        }
        return std::nullopt;
    }
    const std::string failure = ReplaceFileAtomically(path, FormatPresetFile(controls));
    // A failed write is logged and gives no path. On success, the written path is returned.
    if (!failure.empty()) {
        Diagnostic(DiagnosticKind::kLine, "%s\n", failure.c_str());
        return std::nullopt;
    }
    return path;
}

}  // namespace quorbel
