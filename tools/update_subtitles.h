#pragma once
#include "app/main_window_state.h"

namespace quorbel {

// The thread behind "更新字幕": downloads the selected finished task's comments, merges them with its newest saved
// version into the next numbered version and converts it. 0 when done or nothing to do, -1 when the download failed.
int UpdateSubtitles(MainWindowState& window);

}  // namespace quorbel
