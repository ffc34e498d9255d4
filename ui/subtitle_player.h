// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Playing a finished task's video with its comments: in an installed player that takes a subtitle file beside the
// video, started with an argument vector (the paths come from page titles).
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>

namespace quorbel {

struct PlayerCommand {
    QString program;  // the path `find` gave
    QStringList arguments;
};

// The first player of a fixed list (mpv, VLC, MPlayer, SMPlayer) that `find` finds (it returns an executable's path
// or an empty text), with the arguments that open the video and the subtitle file, or the video alone when the
// subtitle is empty; none when no such player is installed.
std::optional<PlayerCommand> SubtitlePlayer(const QString& video, const QString& subtitle,
                                            const std::function<QString(const QString&)>& find);

// Starts the player found on PATH for the video and its subtitle file. A video without its subtitle file, or an MKV
// (which carries the comments as a track), is played alone; with no such player an MKV goes to `openAlone` and
// anything else is told in a message box, as is a missing video.
void PlayWithSubtitles(const std::string& video, const std::string& subtitle, const std::string& workingFolder,
                       const std::function<void(const std::string& file, const std::string& workingFolder)>& openAlone);

}  // namespace quorbel
