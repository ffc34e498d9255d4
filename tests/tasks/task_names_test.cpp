#include "tasks/task_names.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quorbel
