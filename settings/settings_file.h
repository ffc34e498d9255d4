// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings file "tivok.conf" (and the defaults file "default.conf") beside the program.
#include <string>

#include "platform/own_text_file.h"
#include "platform/write_limit.h"
#include "settings/app_settings.h"

namespace quorbel {

std::string SettingsFilePath(const std::string& programFolder);  // programFolder/tivok.conf
std::string DefaultsFilePath(const std::string& programFolder);  // programFolder/default.conf

// Reads the file into settings. 0 when read; -1 when it is missing, cannot be read, its first line is not "1.23" or
// a line of it is too long (then nothing changes). Lines missing before the font read as empty (0); the font, spacings
// and display time are optional. A display time that is not a positive finite number keeps the current one; one outside
// its range takes the nearest value in range. Temporary files of a save that was killed are removed first.
int LoadSettingsFile(const std::string& path, AppSettings& settings);

// Reads the file into settings as LoadSettingsFile does and tells how it read: missing (or empty), whole, or why it
// does not read as whole (the lines read before a line too long are kept).
OwnFileRead ReadSettingsFile(const std::string& path, AppSettings& settings);

// The 23 lines of the file for the settings, CR LF ended.
std::string FormatSettingsFile(const AppSettings& settings);

// Replaces the settings file in the program folder. Returns "" when saved, else the reason; a failure leaves the old
// file whole.
std::string SaveSettingsFile(const std::string& programFolder, const AppSettings& settings, WriteLimit limit = {});

// Whether a display time read from a file can be used: a positive finite number of seconds.
bool UsableDisplayTime(double seconds);

}  // namespace quorbel
