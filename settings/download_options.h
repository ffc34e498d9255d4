#pragma once
// Options of the video download beyond the written behaviour, kept in quorbel-options.conf. With every key absent
// the download works as written: one segment at a time, an FLV file.
#include <optional>
#include <string_view>

#include "settings/options_file.h"

namespace quorbel {

enum class VideoContainer { Flv, Mp4, Mkv };

struct DownloadOptions {
    int connections = 1;  // segments fetched at once, 1..kMaxConnections
    VideoContainer container = VideoContainer::Flv;

    bool operator==(const DownloadOptions&) const = default;
};

inline constexpr int kMaxConnections = 16;

// "flv", "mp4", "mkv"; none for anything else.
std::optional<VideoContainer> ParseContainer(std::string_view name);
const char* ContainerName(VideoContainer container);

// Keys "download.connections" and "download.container"; a missing or damaged value keeps its default.
DownloadOptions LoadDownloadOptions(const OptionsFile& file);
void StoreDownloadOptions(const DownloadOptions& options, OptionsFile& file);

}  // namespace quorbel
