// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Names derived from a task record for the task pages' actions.
#include <string>

#include "tasks/task_record.h"

namespace quorbel {

// The save name cut before its last "(": drops the rename stamp the comment download appends on a collision, with
// the counter that follows it when one second gave several files that name ("a(09-12-31 23_05_07)(2)" gives "a").
// A name without "(" is returned unchanged; a name that begins with its only "(" becomes empty.
std::string TrimNameSuffix(const std::string& saveName);

// Whether the task's files may take the save name: not empty and not starting with "." (the titles "", "." and ".."
// would give hidden files such as ".xml" and "..xml"). Such a name is one the file system refuses.
bool IsUsableSaveName(const std::string& saveName);

// The extension the task's video is saved under, by the download and for the pages' actions alike: the text after
// the last "." of its first segment address when it is one of a fixed list of video extensions (flv, hlv, mp4, ...);
// "flv" when the task has no segment list or that text is anything else, as every segment the site serves is FLV.
std::string VideoFileExtension(const TaskRecord& task);

// The extension of the task's video as it lies in the save folder: "mp4" or "mkv" when the download moved the joined
// video into that container (the file exists), else VideoFileExtension.
std::string SavedVideoExtension(const TaskRecord& task);

}  // namespace quorbel
