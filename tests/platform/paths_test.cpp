// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "platform/collision_rename.h"
#include "tests/support/scoped_env.h"
#include "text/time_stamps.h"

namespace quorbel {
namespace {

TEST(Paths, TempFolderFollowsTheEnvironment) {
    {
        const testing::ScopedEnv temp("TEMP", "/x/y/");
        EXPECT_EQ(TempFolder(), "/x/y");
    }
    const testing::ScopedEnv noTemp("TEMP", std::nullopt);
    {
        const testing::ScopedEnv tmpdir("TMPDIR", "/z");
        EXPECT_EQ(TempFolder(), "/z");
    }
    const testing::ScopedEnv noTmpdir("TMPDIR", std::nullopt);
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
    const testing::ScopedEnv utc("TZ", "UTC");
    tzset();
    const std::time_t when = 1262300707;  // 2009-12-31 23:05:07 UTC
    EXPECT_EQ(TaskTimeStamp(when), "09-12-31 23:05:07");
    EXPECT_EQ(RenameStamp(when), "09-12-31 23_05_07");
}

// A task downloaded again over its earlier files carries the earlier stamp: the new stamp replaces it.
TEST(TimeStamps, ATakenNameGetsOneStamp) {
    const testing::ScopedEnv utc("TZ", "UTC");
    tzset();
    const std::time_t when = 1262300707;  // 2009-12-31 23:05:07 UTC
    struct Case {
        const char* name;
        NameProblem problem;
        const char* renamed;
    } cases[] = {
        {"第一集", NameProblem::kExists, "第一集(09-12-31 23_05_07)"},
        {"第一集(26-12-16 19_47_47)", NameProblem::kExists, "第一集(09-12-31 23_05_07)"},
        {"(26-12-16 19_47_47)", NameProblem::kExists, "(09-12-31 23_05_07)"},
        // Within the same second a counter follows the stamp, and goes on.
        {"第一集(09-12-31 23_05_07)", NameProblem::kExists, "第一集(09-12-31 23_05_07)(2)"},
        {"第一集(09-12-31 23_05_07)(2)", NameProblem::kExists, "第一集(09-12-31 23_05_07)(3)"},
        {"第一集(09-12-31 23_05_07)(19)", NameProblem::kExists, "第一集(09-12-31 23_05_07)(20)"},
        // A counter of another second goes with its stamp; a number that is no counter stays.
        {"第一集(26-12-16 19_47_47)(4)", NameProblem::kExists, "第一集(09-12-31 23_05_07)"},
        {"第一集(2)", NameProblem::kExists, "第一集(2)(09-12-31 23_05_07)"},
        {"第一集(26-12-16 19_47_47)(02)", NameProblem::kExists, "第一集(26-12-16 19_47_47)(02)(09-12-31 23_05_07)"},
        {"第一集(第2版)", NameProblem::kExists, "第一集(第2版)(09-12-31 23_05_07)"},
        {"第一集(26-12-16 19:47:47)", NameProblem::kExists, "第一集(26-12-16 19:47:47)(09-12-31 23_05_07)"},
        {"a/b", NameProblem::kCannotCreate, "(09-12-31 23_05_07)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RenamedAfterCollision(c.name, c.problem, when), c.renamed) << c.name;
    }

    // With the names already taken given, the first free one: the stamped name when it is free, else the first
    // counter after the stamp that is.
    const std::set<std::string> taken = {"a(09-12-31 23_05_07)", "a(09-12-31 23_05_07)(2)", "a(09-12-31 23_05_07)(3)",
                                         "(09-12-31 23_05_07)"};
    const NameTaken isTaken = [&](const std::string& name) { return taken.contains(name); };
    EXPECT_EQ(RenamedAfterCollision("a", NameProblem::kExists, when, isTaken), "a(09-12-31 23_05_07)(4)");
    EXPECT_EQ(RenamedAfterCollision("a(09-12-31 23_05_07)", NameProblem::kExists, when, isTaken),
              "a(09-12-31 23_05_07)(4)");
    EXPECT_EQ(RenamedAfterCollision("b", NameProblem::kExists, when, isTaken), "b(09-12-31 23_05_07)");
    EXPECT_EQ(RenamedAfterCollision("a?", NameProblem::kCannotCreate, when, isTaken), "(09-12-31 23_05_07)(2)");
    const NameTaken everything = [](const std::string&) { return true; };
    EXPECT_EQ(RenamedAfterCollision("a", NameProblem::kExists, when, everything), "a(09-12-31 23_05_07)");
}

}  // namespace
}  // namespace quorbel
