#pragma once
// Names derived from a task record for the task pages' actions.
#include <string>

#include "tasks/task_record.h"

namespace quorbel {

// The save name cut before its last "(": drops the rename stamp the comment download appends on a collision.
// A name without "(" is returned unchanged; a name that begins with its only "(" becomes empty.
std::string TrimNameSuffix(const std::string& saveName);

// The extension the task's video was saved under: "flv" when the task has no segment list, else the text after
// the last "." of its first segment address (the whole address when it has none).
std::string VideoFileExtension(const TaskRecord& task);

}  // namespace quorbel
