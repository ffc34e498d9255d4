// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The task file "tivok.task" beside the program: the image of the three task lists after the last commit.
#include <string>

#include "platform/own_text_file.h"
#include "platform/write_limit.h"
#include "tasks/task_lists.h"

namespace quorbel {

std::string TaskFilePath(const std::string& programFolder);

// The file's bytes for the lists: "1.23", then each list's count and record blocks; CR LF ended. A line break
// inside a value becomes a space.
std::string FormatTaskFile(const TaskListsData& lists);

// Appends the records of the file to the lists and tells how the file read. Missing (or empty), or damaged when
// it cannot be read or its first line is not "1.23": nothing appended. Damaged too when it ends before its counts
// are used up (the records read completely are appended), a count cannot be true, a record does not end in "###"
// (read past as written) or lines follow the last record.
OwnFileRead ReadTaskFile(const std::string& path, TaskListsData& lists);

// Writes the three lists. The lists are copied into the file's text under the task-list lock; the disk write runs
// after it, under the lists' save lock, so that saves reach the disk in the order their copies were taken and the
// window never waits for the disk to read a list. Returns "" when saved, else the reason; a failure leaves the old
// file whole. Never called with the task-list lock held.
std::string SaveTaskFile(TaskLists& tasks, const std::string& programFolder, WriteLimit disk = {});

// Reads the file into the empty lists as ReadTaskFile does and tells how it read. Temporary files of a save that was
// killed are removed first.
OwnFileRead LoadTaskFile(TaskLists& tasks, const std::string& programFolder);

}  // namespace quorbel
