// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Saving a task's file under its save name, and under a new name when the file system refuses that one or something
// already has it; the comment file and the video go through the same loop and write the same log lines.
#include <functional>
#include <string>
#include <vector>

#include "app/reporting.h"
#include "net/transfer_result.h"
#include "tasks/task_record.h"

namespace quorbel {

// Calls save with the path in the save folder ("NAME.EXT"); a name that is no plain file name (one from a page that
// would place the file elsewhere) or no usable save name counts as CannotCreate without a call, after telling
// refused (when given). Something already under one of the companions' names ("NAME.COMPANION", the files the task
// makes later beside this one) counts as AlreadyExists without a call, so that no file the task did not write is
// replaced; the log then names that file. After
// CannotCreate or AlreadyExists the task takes the next name and the log tells ("Warning: file PATH cannot be
// created..." or "... is exsit...", then "file PATH is renameto NEW.LOGGED-EXT"); after three new names the last result
// is returned. Every other result returns at once. path is the last one tried.
struct SavedUnderName {
    TransferResult result;
    std::string path;
};
SavedUnderName SaveUnderTaskName(Reporting& reporting, TaskRecord& task, const std::string& extension,
                                 const std::string& loggedExtension, const std::vector<std::string>& companions,
                                 const std::function<TransferResult(const std::string& path)>& save,
                                 const std::function<void(const std::string& path)>& refused = nullptr);

}  // namespace quorbel
