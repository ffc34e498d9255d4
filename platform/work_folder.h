// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The private folder of this process inside TEMP, where its working files live (video segments, the play-info
// answer, the new comment file of an update). Two running copies of the program never share a working file and no
// other user can put a file or a link in their way: the folder is made by mkdtemp (mode 0700) and every file in it
// is created anew without following links. A lock file inside it, held for the life of the process, tells a later
// start whether the process that made the folder still runs.
#include <string>

#include "platform/file_owners.h"

namespace quorbel {

// This process's working folder in the current TEMP folder, made on first use, and made again when TEMP changed or
// the folder is gone. Throws FileError when it cannot be made.
std::string WorkFolder();

// Creates the file anew (a file of that name is removed first; a link is never followed) and opens it with the
// fopen mode ("wb", "w+b"). Empty, with errno set, when it cannot.
UniqueFile CreateWorkFile(const std::string& path, const char* mode);

// Makes a new private folder in TEMP for work that outlives this process (the re-encoding script), named
// "quorbel-job-XXXXXX"; the work removes it when it ends. Throws FileError when it cannot be made.
std::string MakeDetachedWorkFolder();

// Removes this user's working folders in TEMP whose process no longer runs (one that was killed, or ended without
// cleaning up). Folders of running processes, other users' folders and links are left alone.
void RemoveAbandonedWorkFolders();

// Removes the working folders this process made. At a normal exit it happens by itself.
void RemoveOwnWorkFolders();

}  // namespace quorbel
