// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An installed earlier version kept every file of its own in one folder; this one keeps the settings apart from the
// task lists. The first start of this version moves them.
#include <string>

namespace quorbel {

// Moves the task file and the records of unfinished files from earlier to stateFolder, and every other entry
// (settings, presets, options) to programFolder, under the move's lock of the state folder's lock file, so that two
// programs starting at once never move the same entries. An entry whose new place is taken stays where it was, so
// nothing is overwritten; one that another program moved first is left to it; the earlier folder goes once it is
// empty. Does nothing when earlier is "" or missing, or when another program's move does not end in a few seconds.
void MoveEarlierProgramFiles(const std::string& earlier, const std::string& programFolder,
                             const std::string& stateFolder);

// The same, for this program's own folders.
void MoveEarlierProgramFiles();

}  // namespace quorbel
