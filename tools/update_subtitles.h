// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <functional>
#include <string>

#include "app/session.h"
#include "net/transfer_result.h"
#include "platform/outcome.h"
#include "tasks/task_record.h"

namespace quorbel {

// The network steps of the update, passed in so that each can be run with fakes.
struct UpdateSteps {
    // ResolveVideoPage.
    std::function<Outcome(const std::string& pageUrl, const std::string& serverAddress, const StepContext& context,
                          TaskRecord& task)>
        resolve;
    // DownloadCommentFile: the comment file at url saved to path.
    std::function<TransferResult(Session& session, const std::string& path, const std::string& url)> download;
};

// ResolveVideoPage and DownloadCommentFile.
UpdateSteps RealUpdateSteps();

// The thread behind "更新字幕": downloads the selected finished task's comments, merges them with its newest saved
// version into the next numbered version and converts it. 0 when done or nothing to do, -1 when the download failed.
int UpdateSubtitles(Session& session);
int UpdateSubtitles(Session& session, const UpdateSteps& steps);

// Where an update of the task writes (version k + 1 after the gap-free versions 1..k) and what it merges with
// (version k, or the base comment file N.xml when there is no version yet). A number whose subtitle file N.[k].ssa
// exists without its version N.[k] is someone else's file: it is passed over.
struct VersionPaths {
    std::string newest;
    std::string target;
};
VersionPaths FindVersionPaths(const std::string& saveFolder, const std::string& saveName);

// The subtitle file that plays with the task's video: that of the newest version an update wrote (N.[k].ssa, the
// highest k whose version N.[k] is there too), else N.xml.ssa (version 0).
struct NewestSubtitles {
    std::string path;
    long long version = 0;
};
NewestSubtitles NewestSubtitleFile(const std::string& saveFolder, const std::string& saveName);

}  // namespace quorbel
