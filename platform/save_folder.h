// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a save folder as typed in the settings points: a relative one is taken from one fixed base (the user's
// videos folder, else the home folder), never from the folder the program happened to be started in.
#include <string>
#include <string_view>

namespace quorbel {

// XDG_VIDEOS_DIR of a user-dirs.dirs text, "$HOME" expanded to home; empty when the text names none, names a
// relative folder or names the home folder itself (the file's way of saying "no videos folder").
std::string VideosFolderFromUserDirs(std::string_view userDirs, std::string_view home);

// The base of relative save folders: XDG_VIDEOS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (default
// ~/.config/user-dirs.dirs), else $HOME, else "/".
std::string SaveFolderBase();

// An absolute or empty folder as it stands; a relative one joined to the base and tidied ("." is the base itself,
// "a/../b" is base/b), without a trailing "/".
std::string ResolveSaveFolder(std::string_view folder, std::string_view base);

// ResolveSaveFolder against SaveFolderBase().
std::string ResolveSaveFolder(std::string_view folder);

}  // namespace quorbel
