// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The frame size of a video, so that the readable layout's stage matches the picture it is drawn over.
#include <optional>
#include <string>

#include "convert/layout_options.h"

namespace quorbel {

struct VideoSize {
    int width = 0;
    int height = 0;
};

// The size of the file's best video stream; nothing when libavformat cannot read one.
std::optional<VideoSize> ProbeVideoSize(const std::string& path);

// The size of the video saved beside a comment file, as a download saves it: "name.xml" beside "name.flv" (or
// .mp4, .mkv, .webm); nothing when there is none.
std::optional<VideoSize> VideoSizeBeside(const std::string& commentFile);

// The options with the stage of the video beside the comment file when they are for the readable layout, name no
// stage and there is such a video.
LayoutOptions WithStageOfVideoBeside(LayoutOptions layout, const std::string& commentFile);

}  // namespace quorbel
