// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Options of the video download beyond the written behaviour, kept in quorbel-options.conf. With every key absent
// the download works as written: one segment at a time, an FLV file.
#include <optional>
#include <string>
#include <string_view>

#include "settings/options_file.h"

namespace quorbel {

enum class VideoContainer { Flv, Mp4, Mkv };

struct DownloadOptions {
    int connections = 1;  // segments fetched at once, 1..kMaxConnections
    VideoContainer container = VideoContainer::Flv;
    int maxCommentMib = 1024;    // a comment file longer than this many MiB fails its download, 1..kMaxCommentMib
    std::string playInfoHost{};  // host[:port] of the play-info request; empty: the site's own (the build's default)

    bool operator==(const DownloadOptions&) const = default;
};

inline constexpr int kMaxConnections = 16;
inline constexpr int kMaxCommentMib = 1 << 20;

// "flv", "mp4", "mkv"; none for anything else.
std::optional<VideoContainer> ParseContainer(std::string_view name);
const char* ContainerName(VideoContainer container);

// Keys "download.connections", "download.container", "download.max_comment_mib" and "download.play_info_host"; a
// missing or damaged value keeps its default. The comment bound and the host are stored only when they differ from
// their defaults, so that a file written before they existed stays as it was.
DownloadOptions LoadDownloadOptions(const OptionsFile& file);
void StoreDownloadOptions(const DownloadOptions& options, OptionsFile& file);

}  // namespace quorbel
