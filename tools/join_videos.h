// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Joining local videos into one, with their comments shifted to match.
#include <memory>
#include <string>
#include <vector>

#include "app/session.h"

namespace quorbel {

struct JoinRequest {
    Session& session;
    std::vector<std::string> videoPaths;  // in the order of the join dialog
};

// The join thread; takes the request over. 0 after a normal end or a cancelled save dialog, -1 when a source could
// not be opened (a message tells) or measured (a line on standard error), or the joined video could not be written.
int JoinVideos(std::unique_ptr<JoinRequest> request);

// The comment file of a video: the path cut after its last "." followed by "xml" ("xml" when it holds no ".").
std::string CommentFileOfVideo(const std::string& videoPath);

}  // namespace quorbel
