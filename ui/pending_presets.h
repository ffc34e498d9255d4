#pragma once
// Stand-in declarations for the preset files until the settings subsystem provides them.
#include <string>
#include <vector>

#include "settings/app_settings.h"

namespace quorbel {

std::vector<std::string> ListPresetNames(const std::string& programFolder);
int LoadPresetFile(const std::string& path, AppSettings& settings);
int LoadDefaultsConversion(const std::string& path, AppSettings& settings);
void SavePresetFile(const std::string& path, const AppSettings& settings);
std::string ProposedPresetName(const std::string& programFolder);
std::string PresetFilePath(const std::string& programFolder, const std::string& name);

}  // namespace quorbel
