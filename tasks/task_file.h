// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The task file "tivok.task" beside the program: the image of the three task lists after the last commit.
#include <string>

#include "platform/write_limit.h"
#include "tasks/task_lists.h"

namespace quorbel {

std::string TaskFilePath(const std::string& programFolder);

// The file's bytes for the lists: "1.23", then each list's count and record blocks; CR LF ended. A line break
// inside a value becomes a space.
std::string FormatTaskFile(const TaskListsData& lists);

// Appends the records of the file to the lists. False when the file cannot be opened or its first line is not
// "1.23" (nothing appended). A file that ends before its counts are used up gives the records read completely.
bool ReadTaskFile(const std::string& path, TaskListsData& lists);

// Writes the three lists. The lists are copied into the file's text under the task-list lock; the disk write runs
// after it, under the lists' save lock, so that saves reach the disk in the order their copies were taken and the
// window never waits for the disk to read a list. A failure is not reported and leaves the old file whole.
// Never called with the task-list lock held.
void SaveTaskFile(TaskLists& tasks, const std::string& programFolder, WriteLimit disk = {});

// Reads the file into the empty lists; false when it is missing or foreign (nothing read). Temporary files of a save
// that was killed are removed first.
bool LoadTaskFile(TaskLists& tasks, const std::string& programFolder);

}  // namespace quorbel
