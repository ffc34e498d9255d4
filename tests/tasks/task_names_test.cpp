// SPDX-License-Identifier: GPL-3.0-or-later
#include "tasks/task_names.h"

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace quorbel {
namespace {

TEST(TrimNameSuffix, CutsBeforeTheLastBracket) {
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"动画(09-12-31 23_05_07)", "动画"},
        {"a(1)(09-12-31 23_05_07)", "a(1)"},
        {"(09-12-31 23_05_07)", ""},
        {"动画(09-12-31 23_05_07)(2)", "动画"},
        {"(09-12-31 23_05_07)(12)", ""},
        {"a(2)", "a"},
        {"a(09-12-31 23_05_07)(02)", "a(09-12-31 23_05_07)"},
        {"没有括号", "没有括号"},
        {"", ""},
        {"（全角括号）", "（全角括号）"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrimNameSuffix(c.name), c.expected) << c.name;
    }
}

TEST(VideoFileExtension, FollowsTheFirstSegment) {
    TaskRecord task;
    EXPECT_EQ(VideoFileExtension(task), "flv");
    task.partUrls = {"http://v.example/a/b.mp4", "http://v.example/a/c.flv"};
    EXPECT_EQ(VideoFileExtension(task), "mp4");
    // An address whose last dot cannot end a file name gives "flv", the name the download saved the video under.
    task.partUrls = {"http://v/segment"};
    EXPECT_EQ(VideoFileExtension(task), "flv");
    task.partUrls = {"http://v.example/get?id=1"};
    EXPECT_EQ(VideoFileExtension(task), "flv");
}

// The text after the last dot names the video's type only when it is a video extension: an address cannot make the
// saved file a desktop entry or a script.
TEST(VideoFileExtension, OnlyVideoExtensions) {
    const struct {
        const char* url;
        const char* expected;
    } cases[] = {
        {"http://v.example/a/b.flv", "flv"},         {"http://v.example/a/b.hlv", "hlv"},
        {"http://v.example/a/b.F4V", "F4V"},         {"http://v.example/a/b.flv?x=.desktop", "flv"},
        {"http://v.example/a/b.mp4?x=.sh", "flv"},   {"http://v.example/a/b.desktop", "flv"},
        {"http://v.example/a/b.flv?start=0", "flv"}, {"http://v.example/a/b.", "flv"},
    };
    for (const auto& c : cases) {
        TaskRecord task;
        task.partUrls = {c.url};
        EXPECT_EQ(VideoFileExtension(task), c.expected) << c.url;
    }
}

TEST(SavedVideoExtension, PrefersTheRemuxedFileThatExists) {
    TaskRecord task;
    task.saveName = "动画";
    task.partUrls = {"http://v.example/a/b.flv"};
    struct Case {
        std::vector<std::string> files;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "flv"},
        {{"动画.flv"}, "flv"},
        {{"动画.mp4"}, "mp4"},
        {{"动画.mkv"}, "mkv"},
        {{"动画.flv", "动画.mp4"}, "mp4"},  // a remux whose FLV could not be removed
        {{"动画(1).mp4", "动画.flv"}, "flv"},
    };
    for (const Case& c : cases) {
        testing::TempFolder saves;
        task.saveFolder = saves.Path();
        for (const std::string& file : c.files) {
            saves.Write(file, "v");
        }
        EXPECT_EQ(SavedVideoExtension(task), c.expected) << ::testing::PrintToString(c.files);
    }
    // Without a segment list the task never saved a video: the name stays the one the pages always used.
    task.partUrls.clear();
    EXPECT_EQ(SavedVideoExtension(task), "flv");
}

}  // namespace
}  // namespace quorbel
