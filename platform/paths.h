// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the program keeps its own files and its temporary files, and what a save name may be.
#include <string>
#include <string_view>

namespace quorbel {

// The folder of the running executable, without a trailing "/"; when that folder is not writable or is the folder
// the build installs into (an installed program), $XDG_DATA_HOME/quorbel (default ~/.local/share/quorbel), created
// on first use.
std::string ProgramFolder();

// The folder of the running executable itself, writable or not (where an ffmpeg beside the program is looked for).
std::string ExecutableFolder();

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
