#pragma once
// Turning a video page address into what the downloads need.
#include <string>

#include "app/task_run.h"
#include "tasks/task_record.h"

namespace quorbel {

// Scans the page, fetches the play-info document when the page names no file, builds the comment address from the
// comment-server address; fills the task. 0 on success, -1 on failure.
int ResolveVideoPage(const std::string& pageUrl, const std::string& serverAddress, const StepContext& context,
                     TaskRecord& task);

}  // namespace quorbel
