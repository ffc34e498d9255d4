#pragma once
// The step after the conversion of a download task: the joined FLV moved into the container the download options
// ask for (MP4, or MKV with the task's subtitle file as a track).
#include <optional>
#include <string>

#include "app/session.h"
#include "settings/download_options.h"
#include "tasks/task_record.h"

namespace quorbel {

// Remuxes the task's saved video by stream copy when the options ask for MP4 or MKV and the video was downloaded,
// then removes the FLV once the new file was checked. A remux that fails or is cancelled keeps the FLV and logs why.
// Always 0: the task has its video either way.
int RemuxTaskVideo(Session& session, const TaskRecord& task);

// The video file the task saved, as the download step named it (save folder, save name, VideoFileExtension).
std::string JoinedVideoPath(const TaskRecord& task);

// The file a remux into the container makes from the task's video; none for FLV.
std::optional<std::string> RemuxedVideoPath(const TaskRecord& task, VideoContainer container);

}  // namespace quorbel
