// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/subtitle_player.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>

#include "platform/paths.h"
#include "ui/qt_text.h"

namespace quorbel {

namespace {

// One entry per player the search tries; `joined` chooses whether the option and the subtitle path
// make one argument or two.
struct KnownPlayer {
    const char* program;
    const char* subtitleOption;  // "--sub-file=" joined to the path, or "-sub" followed by it
    bool joined;
};

// The order decides which player wins: SubtitlePlayer returns the first entry that `find`
// resolves, so mpv is chosen over VLC when both are installed.
constexpr KnownPlayer kPlayers[] = {
    {"mpv", "--sub-file=", true},
    {"vlc", "--sub-file=", true},
    {"mplayer", "-sub", false},
    {"smplayer", "-sub", false},
};

// Told without blocking: the menu that asked has long closed.
void Tell(const QString& text, const char* name) {
    // The parent is whatever window is active at this moment and may be null. WA_DeleteOnClose
    // with open() lets the box free itself once dismissed, because Tell returns before the user
    // answers.
    auto* box = new QMessageBox(QMessageBox::Information, ToQt(ApplicationName()), text, QMessageBox::Ok,
                                QApplication::activeWindow());
    box->setObjectName(QString::fromLatin1(name));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

}  // namespace

std::optional<PlayerCommand> SubtitlePlayer(const QString& video, const QString& subtitle,
                                            const std::function<QString(const QString&)>& find) {
    for (const KnownPlayer& player : kPlayers) {
        const QString program = find(QString::fromLatin1(player.program));
        if (program.isEmpty()) {
            continue;
        }
        // For mpv found at /usr/bin/mpv, with subtitle s.ass and video v.flv, the arguments become
        // ["--sub-file=s.ass", "v.flv"]; for mplayer they become ["-sub", "s.ass", "v.flv"]. The
        // video is always the last argument.
        PlayerCommand command{program, {}};
        // An empty subtitle adds no option, so the player opens the video alone.
        if (!subtitle.isEmpty()) {
            if (player.joined) {
                command.arguments << QString::fromLatin1(player.subtitleOption) + subtitle;
            } else {
                command.arguments << QString::fromLatin1(player.subtitleOption) << subtitle;
            }
        }
        command.arguments << video;
        return command;
    }
    return std::nullopt;
}

void PlayWithSubtitles(const std::string& video, const std::string& subtitle, const std::string& workingFolder,
                       const std::function<void(const std::string&, const std::string&)>& openAlone) {
    const QString videoPath = ToQt(video);
    if (!QFileInfo(videoPath).isFile()) {
        Tell(QStringLiteral("找不到这个任务的视频文件：\n%1\n\n下载时可能没有选“下载FLV视频”，或文件已被移走。")
                 .arg(videoPath),
             "noVideoToPlayBox");
        return;
    }
    // The suffix test ignores case. For an MKV the subtitle path is cleared even when the file
    // exists, because the video carries the comments as a track.
    const bool mkv = videoPath.endsWith(QStringLiteral(".mkv"), Qt::CaseInsensitive);
    const QString subtitlePath = !mkv && QFileInfo(ToQt(subtitle)).isFile() ? ToQt(subtitle) : QString();
    const auto command = SubtitlePlayer(videoPath, subtitlePath,
                                        [](const QString& name) { return QStandardPaths::findExecutable(name); });
    if (command) {
        if (!QProcess::startDetached(command->program, command->arguments, ToQt(workingFolder))) {
            Tell(QStringLiteral("无法启动播放器 %1。").arg(command->program), "noSubtitlePlayerBox");
        }
        return;
    }
    // With no player found, an MKV can still be opened by the desktop's handler, because it needs
    // no subtitle option; any other format gets the install hint.
    if (mkv) {
        openAlone(video, workingFolder);
        return;
    }
    Tell(QStringLiteral("没有找到可以加载字幕文件的播放器（mpv、VLC、MPlayer 或 SMPlayer）。\n"
                        "请安装其中一个（例如 sudo apt install mpv）；也可以在设置的“下载选项”里把视频格式选为 MKV，"
                        "字幕就在视频文件里。"),
         "noSubtitlePlayerBox");
}

}  // namespace quorbel
