// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/download_options.h"

namespace quorbel {

namespace {
// The keys of these options in the options file.
constexpr char kConnectionsKey[] = "download.connections";
constexpr char kContainerKey[] = "download.container";
constexpr char kMaxCommentKey[] = "download.max_comment_mib";
constexpr char kPlayInfoHostKey[] = "download.play_info_host";
}  // namespace

// The name must match ContainerName exactly, case included; an unknown or empty name gives
// nullopt.
std::optional<VideoContainer> ParseContainer(std::string_view name) {
    for (const VideoContainer container : {VideoContainer::Flv, VideoContainer::Mp4, VideoContainer::Mkv}) {
        if (name == ContainerName(container)) {
            return container;
        }
    }
    return std::nullopt;
}

const char* ContainerName(VideoContainer container) {
    switch (container) {
        case VideoContainer::Flv:
            return "flv";
        case VideoContainer::Mp4:
            return "mp4";
        case VideoContainer::Mkv:
            return "mkv";
    }
    // This is reached only for a value outside the enumerators, which is then named "flv".
    return "flv";
}

DownloadOptions LoadDownloadOptions(const OptionsFile& file) {
    DownloadOptions options;
    // The field's default and the bounds 1 and kMaxConnections are passed to GetInt together.
    options.connections = static_cast<int>(file.GetInt(kConnectionsKey, options.connections, 1, kMaxConnections));
    // An unknown container name keeps the default container.
    options.container = ParseContainer(file.GetString(kContainerKey)).value_or(options.container);
    options.maxCommentMib = static_cast<int>(file.GetInt(kMaxCommentKey, options.maxCommentMib, 1, kMaxCommentMib));
    options.playInfoHost = file.GetString(kPlayInfoHostKey);
    return options;
}

void StoreDownloadOptions(const DownloadOptions& options, OptionsFile& file) {
    file.SetInt(kConnectionsKey, options.connections);
    file.Set(kContainerKey, ContainerName(options.container));
    // The limit is written only when it differs from the default DownloadOptions value.
    if (options.maxCommentMib != DownloadOptions().maxCommentMib) {
        file.SetInt(kMaxCommentKey, options.maxCommentMib);
    }
    // An empty host removes the key instead of storing an empty value.
    if (options.playInfoHost.empty()) {
        file.Remove(kPlayInfoHostKey);
    } else {
        file.Set(kPlayInfoHostKey, options.playInfoHost);
    }
}

}  // namespace quorbel
