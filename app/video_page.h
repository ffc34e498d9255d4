// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turning a video page address into what the downloads need.
#include <string>

#include "app/task_run.h"
#include "platform/outcome.h"
#include "tasks/task_record.h"

namespace quorbel {

// Scans the page, fetches the play-info document when the page names no file, builds the comment address from the
// comment-server address; fills the task. Reported when the page's transfer failed after the retry box, Network when
// a transfer failed otherwise or broke, BadData when the page or the play-info document names no video (the log or
// the diagnostics say which).
Outcome ResolveVideoPage(const std::string& pageUrl, const std::string& serverAddress, const StepContext& context,
                         TaskRecord& task);

}  // namespace quorbel
