// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/work_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>

#include "platform/paths.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace quorbel {
namespace {

using testing::ReadFileBytes;

// This uses lstat, unlike stat in the other tests, so a symlink counts as existing even when its
// target is gone.
bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Sets a path's times an hour back, as a folder left by an earlier run has them.
void MakeOld(const std::string& path) {
    // Both access and modification times move an hour back; lutimes changes the path itself, never
    // a link's target.
    const timeval old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::lutimes(path.c_str(), old), 0);
}

// For each TEMP value, WorkFolder gives one folder whose name starts "quorbel-work-": a real
// directory with mode 0700, returned again on repeated calls. If the folder is removed, the next
// call makes a new one with another name. After TEMP changes, RemoveOwnWorkFolders still removes
// the folder made under the earlier TEMP, so the process keeps every folder it made.
TEST(WorkFolder, IsPrivateOnePerTempAndGoesWithTheProcess) {
    testing::TempFolder temp;
    std::string folder;
    {
        const testing::ScopedEnv tempEnv("TEMP", temp.Path());
        folder = WorkFolder();
        EXPECT_EQ(folder.rfind(temp.Path() + "/quorbel-work-", 0), 0u) << folder;
        struct stat info {};
        ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(WorkFolder(), folder);

        // A folder removed under the process is made again.
        std::filesystem::remove_all(folder);
        const std::string again = WorkFolder();
        EXPECT_NE(again, folder);
        EXPECT_TRUE(Exists(again));
        folder = again;
    }
    testing::TempFolder otherTemp;
    const testing::ScopedEnv tempEnv("TEMP", otherTemp.Path());
    EXPECT_EQ(WorkFolder().rfind(otherTemp.Path() + "/", 0), 0u);
    RemoveOwnWorkFolders();
    EXPECT_FALSE(Exists(folder));
}

// A symlink to the victim already sits at the name. CreateWorkFile must replace the name rather
// than write through it, so the victim keeps "keep me" while the path holds "segment".
TEST(WorkFolder, CreatesFilesAnewWithoutFollowingLinks) {
    testing::TempFolder temp;
    const testing::ScopedEnv tempEnv("TEMP", temp.Path());
    const std::string victim = temp.Write("victim", "keep me");
    const std::string path = JoinPath(WorkFolder(), "tivokflvtmp0.flv");
    ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);

    UniqueFile file = CreateWorkFile(path, "w+b");
    ASSERT_TRUE(file);
    std::fputs("segment", file.get());
    // CloseFile takes ownership and reports whether closing succeeded; the buffered "segment"
    // reaches the file before it is read.
    ASSERT_TRUE(CloseFile(std::move(file)));
    EXPECT_EQ(ReadFileBytes(victim), "keep me");
    EXPECT_EQ(ReadFileBytes(path), "segment");

    // An earlier file of the same name gives way, whole.
    file = CreateWorkFile(path, "wb");
    ASSERT_TRUE(file);
    ASSERT_TRUE(CloseFile(std::move(file)));
    EXPECT_EQ(ReadFileBytes(path), "");
    RemoveOwnWorkFolders();
}

// The folders are aged an hour, like those of an earlier run, and each holds a leftover segment.
// "killed" has a lock file nobody holds and "early" has none, and both go. "running" is locked and
// stays, as does the folder with another prefix. The link named like a work folder points at temp
// itself; it stays and is not followed, so "outside" survives. The process's own folder stays.
TEST(WorkFolder, StartRemovesOnlyFoldersNoRunningProcessHolds) {
    testing::TempFolder temp;
    const testing::ScopedEnv tempEnv("TEMP", temp.Path());
    const auto makeFolder = [&](const std::string& name, bool withLock) {
        const std::string folder = temp.File(name);
        EXPECT_EQ(::mkdir(folder.c_str(), 0700), 0);
        temp.Write(name + "/tivokflvtmp0.flv", "left over");
        if (withLock) {
            temp.Write(name + "/.lock", "");
            MakeOld(JoinPath(folder, ".lock"));
        }
        MakeOld(folder);
        return folder;
    };
    const std::string killed = makeFolder("quorbel-work-killed", true);
    const std::string neverLocked = makeFolder("quorbel-work-early", false);
    const std::string running = makeFolder("quorbel-work-running", true);
    const std::string notOurs = makeFolder("other-work-folder", true);
    const std::string outside = temp.Write("outside", "x");
    ASSERT_EQ(::symlink(temp.Path().c_str(), temp.File("quorbel-work-link").c_str()), 0);
    const std::string own = WorkFolder();

    // Another process holds its lock: an open file description of its own.
    const int held = ::open(JoinPath(running, ".lock").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    // flock locks belong to an open file description, so a lock taken through this descriptor
    // conflicts with one tried through any other, even within this process.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    RemoveAbandonedWorkFolders();
    EXPECT_FALSE(Exists(killed));
    EXPECT_FALSE(Exists(neverLocked));
    EXPECT_TRUE(Exists(JoinPath(running, "tivokflvtmp0.flv")));
    EXPECT_TRUE(Exists(notOurs));
    EXPECT_TRUE(Exists(own));
    EXPECT_TRUE(Exists(temp.File("quorbel-work-link")));
    EXPECT_EQ(ReadFileBytes(outside), "x");
    ::close(held);
    RemoveOwnWorkFolders();
}

}  // namespace
}  // namespace quorbel
