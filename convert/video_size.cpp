// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/video_size.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <sys/stat.h>

#include <memory>

namespace quorbel {
namespace {

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

bool IsFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::optional<VideoSize> ProbeVideoSize(const std::string& path) {
    AVFormatContext* raw = nullptr;
    if (!IsFile(path) || avformat_open_input(&raw, path.c_str(), nullptr, nullptr) != 0) {
        return std::nullopt;
    }
    std::unique_ptr<AVFormatContext, InputCloser> input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) {
        return std::nullopt;
    }
    const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) {
        return std::nullopt;
    }
    const AVCodecParameters* parameters = input->streams[stream]->codecpar;
    if (parameters->width < 16 || parameters->height < 16 || parameters->width > 16384 || parameters->height > 16384) {
        return std::nullopt;
    }
    return VideoSize{parameters->width, parameters->height};
}

std::optional<VideoSize> VideoSizeBeside(const std::string& commentFile) {
    std::string base = commentFile;
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".xml") == 0) {
        base.resize(base.size() - 4);
    }
    for (const char* extension : {".flv", ".mp4", ".mkv", ".webm"}) {
        if (std::optional<VideoSize> size = ProbeVideoSize(base + extension)) {
            return size;
        }
    }
    return std::nullopt;
}

LayoutOptions WithStageOfVideoBeside(LayoutOptions layout, const std::string& commentFile) {
    if (layout.readable && (layout.stageWidth <= 0 || layout.stageHeight <= 0)) {
        if (const std::optional<VideoSize> size = VideoSizeBeside(commentFile)) {
            layout.stageWidth = size->width;
            layout.stageHeight = size->height;
        }
    }
    return layout;
}

}  // namespace quorbel
