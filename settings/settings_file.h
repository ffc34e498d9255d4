#pragma once
// The settings file "tivok.conf" (and the defaults file "default.conf") beside the program.
#include <string>

#include "platform/write_limit.h"
#include "settings/app_settings.h"

namespace quorbel {

std::string SettingsFilePath(const std::string& programFolder);  // programFolder/tivok.conf
std::string DefaultsFilePath(const std::string& programFolder);  // programFolder/default.conf

// Reads the file into settings. 0 when read; -1 when it cannot be opened or its first line is not "1.23"
// (then nothing changes). Lines missing before the font read as empty (0); the font, spacings and display time
// are optional. A display time that is not a positive finite number keeps the current one; spacings and display
// times outside their ranges take the nearest value in range. Temporary files of a save that was killed are
// removed first.
int LoadSettingsFile(const std::string& path, AppSettings& settings);

// The 23 lines of the file for the settings, CR LF ended.
std::string FormatSettingsFile(const AppSettings& settings);

// Replaces the settings file in the program folder; a failure is not reported and leaves the old file whole.
void SaveSettingsFile(const std::string& programFolder, const AppSettings& settings, WriteLimit limit = {});

// Whether a display time read from a file can be used: a positive finite number of seconds.
bool UsableDisplayTime(double seconds);

// The ranges of the letter spacings and the display time; values read outside them take the nearest value in range.
// The dialog offers spacings of 0 to 10, but a file may hold others (a narrower -3) that have always read back; past
// a hundred units either way no comment fits the 512-unit screen, and nothing is lost by stopping there.
inline constexpr int kLeastSpacing = -100;
inline constexpr int kMostSpacing = 100;
inline constexpr double kLeastDisplayTime = 0.1;
inline constexpr double kMostDisplayTime = 3600.0;
double ClampDisplayTime(double seconds);
int ClampSpacing(int spacing);

}  // namespace quorbel
