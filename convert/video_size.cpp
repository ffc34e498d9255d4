// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/video_size.h"

#include <sys/stat.h>

#include "components/av_library.h"

namespace quorbel {
namespace {

bool IsFile(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a video counts as a file, while a directory with a
    // video's name does not.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::optional<VideoSize> ProbeVideoSize(const std::string& path) {
    // Asked of every name a video beside a comment file may have: the video module is loaded only for one that is
    // there.
    if (!IsFile(path)) {
        return std::nullopt;
    }
    std::string error;
    // The error text is dropped: a missing video module just means no size, like a missing file.
    const AvLibrary* av = LoadAvLibrary(error);
    int width = 0;
    int height = 0;
    if (av == nullptr || !av->frameSize(path, width, height)) {
        return std::nullopt;
    }
    // A size outside 16 to 16384 on either side is treated as unreadable, so the layout keeps its
    // own stage.
    if (width < 16 || height < 16 || width > 16384 || height > 16384) {
        return std::nullopt;
    }
    return VideoSize{width, height};
}

std::optional<VideoSize> VideoSizeBeside(const std::string& commentFile) {
    std::string base = commentFile;
    // "name.xml" becomes "name"; a name without ".xml", or exactly ".xml", is kept whole, so
    // "clip" is probed as "clip.flv" and so on.
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".xml") == 0) {
        base.resize(base.size() - 4);
    }
    // The first extension that gives a readable size wins, in this order, even when later ones
    // also exist.
    for (const char* extension : {".flv", ".mp4", ".mkv", ".webm"}) {
        if (std::optional<VideoSize> size = ProbeVideoSize(base + extension)) {
            return size;
        }
    }
    return std::nullopt;
}

LayoutOptions WithStageOfVideoBeside(LayoutOptions layout, const std::string& commentFile) {
    // The stage is replaced only when the layout is readable and at least one side is unset, and
    // then both sides come from the video together.
    if (layout.readable && (layout.stageWidth <= 0 || layout.stageHeight <= 0)) {
        if (const std::optional<VideoSize> size = VideoSizeBeside(commentFile)) {
            layout.stageWidth = size->width;
            layout.stageHeight = size->height;
        }
    }
    return layout;
}

}  // namespace quorbel
