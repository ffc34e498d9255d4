// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/task_steps.h"

#include "app/conversion_step.h"
#include "app/task_download.h"
#include "app/video_page.h"
#include "app/video_remux_step.h"

namespace quorbel {

TaskSteps RealTaskSteps() {
    // The conversion goes through a lambda so that it is passed the player kind the run's task
    // carries, which ConvertTaskComments takes as its third argument.
    return {
        ResolveVideoPage, DownloadTaskFiles,
        [](const StepContext& context, TaskRun& run) { return ConvertTaskComments(context, run, run.task.playerKind); },
        RemuxTaskVideo};
}

}  // namespace quorbel
