/*
 * Checks that the temporary folder comes from TEMP, then TMPDIR, then /tmp; which save names pass
 * as one plain file name; how a folder and a name are joined; and the two-digit-year stamps for
 * tasks and renamed files.
 */
#include "text/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "text/time_stamps.h"

namespace quorbel {
namespace {

TEST(Paths, TempFolderFollowsTheEnvironment) {
    // The trailing slash of TEMP is dropped.
    setenv("TEMP", "/x/y/", 1);
    EXPECT_EQ(TempFolder(), "/x/y");
    unsetenv("TEMP");
    setenv("TMPDIR", "/z", 1);
    EXPECT_EQ(TempFolder(), "/z");
    unsetenv("TMPDIR");
    EXPECT_EQ(TempFolder(), "/tmp");
}

TEST(Paths, SaveNamesArePlainFileNames) {
    for (const char* good : {"a", "视频 (1)", "-x", "a..b", "'$(x)'"}) {
        EXPECT_TRUE(IsPlainFileName(good)) << good;
    }
    for (const char* bad : {"", ".", "..", "a/b", "../x", "a\nb", "a\tb"}) {
        EXPECT_FALSE(IsPlainFileName(bad)) << bad;
    }
    EXPECT_EQ(JoinPath("/a", "b"), "/a/b");
    EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
}

TEST(TimeStamps, UseTwoDigitYears) {
    // TZ is fixed to UTC so the stamps for a fixed instant are known.
    setenv("TZ", "UTC", 1);
    tzset();
    const std::time_t when = 1262300707;  // 2009-12-31 23:05:07 UTC
    EXPECT_EQ(TaskTimeStamp(when), "09-12-31 23:05:07");
    EXPECT_EQ(RenameStamp(when), "09-12-31 23_05_07");
}

}  // namespace
}  // namespace quorbel
