// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The step after the conversion of a download task: the joined FLV moved into the container the download options
// ask for (MP4, or MKV with the task's subtitle file as a track).
#include "app/task_run.h"
#include "platform/outcome.h"

namespace quorbel {

// Remuxes the run's video by stream copy when the options ask for MP4 or MKV and the download made the video whole,
// then removes the FLV once the new file was checked and records the new file in the run. A remux that fails or is
// cancelled keeps the FLV and logs why. A success but for a remux that failed (not one cancelled): the task has its
// video either way, and the runner finishes it all the same.
Outcome RemuxTaskVideo(const StepContext& context, TaskRun& run);

}  // namespace quorbel
