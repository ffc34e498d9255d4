// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The session's task lists on screen and on disk: every change to the lists ends in a commit.
#include "app/session.h"
#include "tasks/task_file.h"

namespace quorbel {

// The lists into the task file beside the program; see the lists' own SaveTaskFile.
void SaveTaskFile(Session& session);

// Reads the task file into the empty lists (nothing when it is missing or foreign), then commits.
void LoadTaskFile(Session& session);

// Refreshes the three task pages (running, finished, failed), then saves the task file. Never called with the
// task-list lock held: the window reads the lists under that lock while the caller waits for it.
void CommitTaskLists(Session& session);

}  // namespace quorbel
