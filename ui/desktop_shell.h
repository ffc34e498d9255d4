// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the desktop does for the task pages: open a video with its associated program, show a file or open a folder
// in the file manager, play a video with its comments. Tests put recorders in place of these.
#include <functional>
#include <string>

namespace quorbel {

struct DesktopShell {
    // Opens the file (absolute path) with the desktop's handler, started in the given working folder.
    std::function<void(const std::string& file, const std::string& workingFolder)> openFile;
    // Shows the file selected in the file manager, else opens its folder.
    std::function<void(const std::string& file)> showInFolder;
    // Opens the folder (absolute path) in the file manager.
    std::function<void(const std::string& folder)> openFolder;
    // Plays the video with its subtitle file in a player that takes one; none: the menu does not offer it.
    std::function<void(const std::string& video, const std::string& subtitle, const std::string& workingFolder)>
        playWithSubtitles{};
};

// xdg-open with an argument vector; the file manager over D-Bus (org.freedesktop.FileManager1.ShowItems), else
// xdg-open on the folder. A missing file is the desktop's to report; no xdg-open, or an xdg-open that finds nothing
// to open with, is told in a message box. Playing with the comments is PlayWithSubtitles (ui/subtitle_player.h).
DesktopShell SystemDesktopShell();

}  // namespace quorbel
