// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the program keeps its own files and its temporary files, and what a save name may be.
#include <string>
#include <string_view>
#include <utility>

namespace quorbel {

// Where the settings, presets and options live: the folder of the running executable, without a trailing "/"; when
// that folder is not writable or is the folder the build installs into (an installed program),
// $XDG_CONFIG_HOME/quorbel (default ~/.config/quorbel), created on first use.
std::string ProgramFolder();

// Where the task lists and the records of unfinished files live: the executable's folder as above; installed,
// $XDG_STATE_HOME/quorbel (default ~/.local/state/quorbel), created on first use.
std::string StateFolder();

// The folders a front keeps its own files in. A build folder, a test or quorbel-get's private folder keeps both kinds
// in one.
struct ProgramFolders {
    ProgramFolders(std::string both) : settings(both), state(std::move(both)) {}  // NOLINT(google-explicit-constructor)
    ProgramFolders(std::string settings, std::string state) : settings(std::move(settings)), state(std::move(state)) {}

    std::string settings;  // settings, presets, options
    std::string state;     // task lists, their failure details
};

// Where an installed program of an earlier version kept all its files ($XDG_DATA_HOME/quorbel); "" when run from a
// build folder, which keeps its files where it always did.
std::string EarlierProgramFolder();

// The folder of the running executable itself, writable or not (where an ffmpeg beside the program is looked for).
std::string ExecutableFolder();

// Where the program's own modules are loaded from: the folder they were installed into for an installed program,
// else the build's.
std::string ModuleFolder();

// The executable's file name without its folder and extension: the application's name.
std::string ApplicationName();

// $TEMP, else $TMPDIR, else /tmp; without a trailing "/".
std::string TempFolder();

// Joins a folder and a name with one "/" ("" + "a" gives "/a", as the Windows program gives "\a").
std::string JoinPath(std::string_view folder, std::string_view name);

// A save name must be a plain file name: not empty, not "." or "..", no "/" and no control character.
bool IsPlainFileName(std::string_view name);

// What follows the last "/" of the path, the whole path when it has none.
std::string_view NamePart(std::string_view path);

// True when anything has the path's name: a file, a folder, or a symlink (a dangling one too, as it still takes the
// name).
bool PathExists(const std::string& path);

}  // namespace quorbel
