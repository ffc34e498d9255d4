#pragma once
// The download step of a task: the comment file, then the video when asked.
#include "app/session.h"
#include "tasks/task_record.h"

namespace quorbel {

// Saves the comment file (renaming on collisions) and sets the window's current comment file, then runs the video
// step when downloadVideo is set. 0 on success, -1 on failure (logged).
int DownloadTaskFiles(Session& session, TaskRecord& task);

}  // namespace quorbel
