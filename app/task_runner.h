#pragma once
#include "app/session.h"
#include "app/task_steps.h"

namespace quorbel {

// The runner thread: works the running list off from the front until it is empty. Returns 0.
int RunTaskQueue(Session& session, const TaskSteps& steps = RealTaskSteps());

}  // namespace quorbel
