// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The session's task lists on screen and on disk: every change to the lists ends in a commit.
#include "app/session.h"
#include "tasks/task_file.h"

namespace quorbel {

// The lists into the task file beside the program, and the notes beside it; see the lists' own SaveTaskFile. A save
// that fails is told (TellSaveFailure).
void SaveTaskFile(Session& session);

// Reads the notes and the task file into the empty lists, then commits unless the task file was missing. A file that
// does not read as whole goes to the session's damage record, which moves it aside first; what could be read is kept
// and saved afresh, and the notes of a task file set aside are copied beside it (its name + ".notes").
void LoadTaskFile(Session& session);

// Refreshes the three task pages (running, finished, failed), then saves the task file. Never called with the
// task-list lock held: the window reads the lists under that lock while the caller waits for it.
void CommitTaskLists(Session& session);

}  // namespace quorbel
