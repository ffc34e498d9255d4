// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/save_folder.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace quorbel {
namespace {

using testing::ScopedEnv;
using testing::TempFolder;

// A relative folder is joined under the base and normalised: "." and "./" give the base, "a/./b/"
// gives ".../a/b", and "../Music" climbs out to "/home/u/Music". "~" and "-x" stay literal names.
// An absolute folder comes back unchanged, and "" stays "".
TEST(SaveFolder, RelativeFoldersResolveAgainstTheBaseOnly) {
    struct Case {
        const char* folder;
        const char* expected;
    };
    const Case cases[] = {
        {".", "/home/u/Videos"},
        {"./", "/home/u/Videos"},
        {"下载", "/home/u/Videos/下载"},
        {"a/./b/", "/home/u/Videos/a/b"},
        {"../Music", "/home/u/Music"},
        {"-x", "/home/u/Videos/-x"},
        {"~", "/home/u/Videos/~"},  // no shell here: a folder named "~"
        {"/srv/saves", "/srv/saves"},
        {"/srv/./saves/", "/srv/./saves/"},  // an absolute folder is used as typed
        {"", ""},                            // the root-relative folder of the file layer
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResolveSaveFolder(c.folder, "/home/u/Videos"), c.expected) << c.folder;
    }
}

// Only XDG_VIDEOS_DIR lines count, quoted or not and with CRLF endings too; the last one wins. A
// trailing slash is dropped. "$HOME" is replaced only when "/" follows it. The home folder itself,
// a relative path, a commented line, or no such line at all gives "".
TEST(SaveFolder, VideosFolderComesFromUserDirs) {
    struct Case {
        const char* name;
        const char* userDirs;
        const char* expected;
    };
    const Case cases[] = {
        {"home relative", "# written by xdg-user-dirs-update\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n", "/home/u/Videos"},
        {"absolute", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\r\nXDG_VIDEOS_DIR=\"/data/视频/\"\r\n", "/data/视频"},
        {"unquoted, last wins", "XDG_VIDEOS_DIR=$HOME/a\nXDG_VIDEOS_DIR=$HOME/b", "/home/u/b"},
        {"home itself means none", "XDG_VIDEOS_DIR=\"$HOME/\"\n", ""},
        {"relative is refused", "XDG_VIDEOS_DIR=\"Videos\"\n", ""},
        {"$HOMEX is not $HOME", "XDG_VIDEOS_DIR=\"$HOMEX/v\"\n", ""},
        {"commented out", "# XDG_VIDEOS_DIR=\"$HOME/Videos\"\n", ""},
        {"other folders only", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VideosFolderFromUserDirs(c.userDirs, "/home/u"), c.expected) << c.name;
    }
}

// With HOME "/home/u/" and no user-dirs.dirs, the base is HOME without its trailing slash. The
// file written after the first call changes the next results, so the base is not kept from the
// first call; ResolveSaveFolder without a base uses the same base.
TEST(SaveFolder, BaseIsTheVideosFolderElseHome) {
    TempFolder config;
    const ScopedEnv home("HOME", "/home/u/");
    const ScopedEnv configHome("XDG_CONFIG_HOME", config.Path());
    EXPECT_EQ(SaveFolderBase(), "/home/u");  // no user-dirs.dirs
    config.Write("user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/视频\"\n");
    EXPECT_EQ(SaveFolderBase(), "/home/u/视频");
    EXPECT_EQ(ResolveSaveFolder("."), "/home/u/视频");
}

}  // namespace
}  // namespace quorbel
