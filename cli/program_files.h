// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program folder's own files as the command-line programs read them: never moved or written (the window saves
// them), and one that does not read as whole is told on standard error.
#include "platform/own_file_damage.h"
#include "settings/app_settings.h"

namespace quorbel {

// The defaults, then the program folder's settings file read as the window reads it; a damaged file is told, and
// the lines read before the damage are used. found: whether a settings file was read.
AppSettings ReadProgramSettings(const char* program, bool* found = nullptr);

// Tells every damaged file recorded, one line each: "PROGRAM: PATH does not read as whole (REASON); ...".
void WarnDamagedFiles(const char* program, OwnFileDamage& damage);

}  // namespace quorbel
