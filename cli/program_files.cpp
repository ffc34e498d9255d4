// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/program_files.h"

#include <cstdio>

#include "platform/paths.h"
#include "settings/settings_file.h"

namespace quorbel {

// found ends up false for a missing file and also for a damaged one, even though the lines before
// the damage were read into settings.
AppSettings ReadProgramSettings(const char* program, bool* found) {
    AppSettings settings;
    OwnFileDamage damage(false);
    const std::string path = SettingsFilePath(ProgramFolder());
    const OwnFileRead read = ReadSettingsFile(path, settings);
    // A damaged settings file is reported at once, and the caller still gets whatever
    // ReadSettingsFile put into settings.
    if (!read.damage.empty()) {
        damage.Found(path, read.damage);
        WarnDamagedFiles(program, damage);
    }
    if (found != nullptr) {
        *found = !read.missing && read.damage.empty();
    }
    return settings;
}

void WarnDamagedFiles(const char* program, OwnFileDamage& damage) {
    // Each damaged file is printed as one line on standard error, prefixed with the program name.
    for (const DamagedFile& file : damage.Take()) {
        std::fprintf(stderr, "%s: %s\n", program, DescribeDamagedFile(file).c_str());
    }
}

}  // namespace quorbel
