#pragma once
// Joining local videos into one, with their comments shifted to match.
#include <memory>
#include <string>
#include <vector>

#include "app/main_window_state.h"

namespace quorbel {

struct JoinRequest {
    MainWindowState& window;
    std::vector<std::string> videoPaths;  // in the order of the join dialog
};

// The join thread; takes the request over. 0 after a normal end or a cancelled save dialog, -1 when a source could
// not be measured.
int JoinVideos(std::unique_ptr<JoinRequest> request);

}  // namespace quorbel
