#pragma once
// The task file "tivok.task" beside the program: the image of the three task lists after the last commit.
#include <string>

#include "app/main_window_state.h"

namespace quorbel {

std::string TaskFilePath(const std::string& programFolder);

// Writes the three lists; holds the task-list lock while it writes. A failure is not reported and leaves the old
// file whole.
void SaveTaskFile(MainWindowState& window);

// Reads the file into the empty lists (nothing when it is missing or foreign), then commits.
void LoadTaskFile(MainWindowState& window);

// Refreshes the three task pages (running, finished, failed), then saves the task file. Never called with the
// task-list lock held.
void CommitTaskLists(MainWindowState& window);

}  // namespace quorbel
