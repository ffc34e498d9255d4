#pragma once
// The settings file "tivok.conf" (and the defaults file "default.conf") beside the program.
#include <string>

#include "settings/app_settings.h"

namespace quorbel {

std::string SettingsFilePath(const std::string& programFolder);  // programFolder/tivok.conf
std::string DefaultsFilePath(const std::string& programFolder);  // programFolder/default.conf

// Reads the file into settings. 0 when read; -1 when it cannot be opened or its first line is not "1.23"
// (then nothing changes).
int LoadSettingsFile(const std::string& path, AppSettings& settings);

// Replaces the settings file in the program folder; a failure is not reported and leaves the old file whole.
void SaveSettingsFile(const std::string& programFolder, const AppSettings& settings);

}  // namespace quorbel
