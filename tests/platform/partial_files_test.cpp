// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/partial_files.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_folder.h"

namespace quorbel {
namespace {

// Leaves the file unfinished as a killed process would: made and recorded by a process that ended without its
// owner's clean-up. Returns whether the child made it.
bool LeftByAnEndedProcess(const std::string& path, const std::string& records) {
    const pid_t child = ::fork();
    if (child == 0) {
        UnfinishedFile file(path, records);
        ::_exit(file.Fd() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Only the very file a dead process recorded goes: one that took its name since, a symlink there, and the file of a
// process still running stay.
TEST(RemoveUnfinishedFiles, RemovesOnlyTheFilesThatEndedProcessesMade) {
    testing::TempFolder folder;
    const std::string records = folder.File("records");
    const std::string left = folder.File("left.mkv.part");
    const std::string replaced = folder.File("replaced.mkv.part");
    const std::string linked = folder.File("linked.mkv.part");
    ASSERT_TRUE(LeftByAnEndedProcess(left, records));
    ASSERT_TRUE(LeftByAnEndedProcess(replaced, records));
    ASSERT_TRUE(LeftByAnEndedProcess(linked, records));
    // Another program's file takes the name (made elsewhere first: a file made after a removal may get the same
    // inode number back).
    std::ofstream(folder.File("download")) << "a browser's download";
    std::filesystem::rename(folder.File("download"), replaced);
    std::filesystem::remove(linked);
    std::filesystem::create_symlink(left, linked);
    const UnfinishedFile running(folder.File("running.mkv.part"), records);
    ASSERT_TRUE(static_cast<bool>(running.Fd()));

    RemoveUnfinishedFiles(records);

    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_EQ(testing::ReadFileBytes(replaced), "a browser's download");
    EXPECT_TRUE(std::filesystem::is_symlink(linked));
    EXPECT_TRUE(std::filesystem::exists(folder.File("running.mkv.part")));
    // The dead processes' records went with them; the running one's stays until its owner ends.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(records), std::filesystem::directory_iterator()), 1);
}

TEST(UnfinishedFile, IsMadeOnlyWhereNothingHasTheName) {
    testing::TempFolder folder;
    const std::string taken = folder.Write("taken.part", "someone else's");
    const std::string link = folder.File("link.part");
    std::filesystem::create_symlink(folder.File("nowhere"), link);
    for (const std::string& path : {taken, link}) {
        const UnfinishedFile file(path, folder.File("records"));
        const int error = errno;
        EXPECT_FALSE(static_cast<bool>(file.Fd())) << path;
        EXPECT_EQ(error, EEXIST) << path;
    }
    EXPECT_EQ(testing::ReadFileBytes(taken), "someone else's");
    EXPECT_FALSE(std::filesystem::exists(folder.File("nowhere")));
}

}  // namespace
}  // namespace quorbel
