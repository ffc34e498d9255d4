// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The video of a task: segments from the browser cache or the network, joined into one file.
#include <string>
#include <vector>

#include "app/task_run.h"
#include "net/transfer_result.h"
#include "platform/outcome.h"
#include "tasks/task_record.h"

namespace quorbel {

// The video step of DownloadTaskFiles, after the comment file was saved: downloads and joins, renaming on
// collisions, and records the video in the run. A failure is logged; Reported when a transfer failed after the retry
// box, CannotWrite when no name could be written, BadData when the task has no segment, else Failed.
Outcome VideoDownloadStep(const StepContext& context, TaskRun& run);

// Fetches every segment into the TEMP folder and joins them into the target. Adds every byte to bytesReceived.
// The target it created is removed again unless the join ended (Aborted, Failed, or a FileError thrown).
TransferResult DownloadVideo(const StepContext& context, const std::string& targetPath, int useBrowserCache,
                             const std::vector<std::string>& segmentUrls);

}  // namespace quorbel
