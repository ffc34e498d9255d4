#pragma once
#include "app/main_window_state.h"

namespace quorbel {

// The runner thread: works the running list off from the front until it is empty. Returns 0.
int RunTaskQueue(MainWindowState& window);

}  // namespace quorbel
