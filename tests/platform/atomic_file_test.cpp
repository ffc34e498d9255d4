// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/atomic_file.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_folder.h"

namespace quorbel {
namespace {

// The id of a process that has ended.
pid_t EndedProcess() {
    // Forking a child and reaping it returns a pid that no running process holds when this
    // function returns.
    const pid_t child = ::fork();
    // The child leaves with _exit, so it skips the atexit handlers and stdio buffers it inherited
    // from the test process.
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST(RemoveLeftoverReplacements, RemovesOnlyTheFilesOfEndedSavesOfThatFile) {
    testing::TempFolder folder;
    const std::string ended = std::to_string(EndedProcess());
    // The test's own pid belongs to a process that is still running.
    const std::string running = std::to_string(::getpid());
    const std::string path = folder.Write("tivok.conf", "1.23\n");
    struct Case {
        std::string name;
        bool removed;
    };
    // The first two cases differ only in their last two numbers, so those numbers don't decide
    // removal. Each later case breaks one condition: a live pid, another file's name, a pid that
    // is not a number, no trailing numbers, or nothing after ".tmp-".
    const Case cases[] = {
        {"tivok.conf.tmp-" + ended + "-0-123", true},
        {"tivok.conf.tmp-" + ended + "-7-9", true},
        {"tivok.conf.tmp-" + running + "-0-5", false},  // a save in progress
        {"tivok.task.tmp-" + ended + "-0-5", false},    // another file's
        {"tivok.conf.tmp-x-0-5", false},
        {"tivok.conf.tmp-" + ended, false},
        {"tivok.conf.tmp-", false},
    };
    for (const Case& c : cases)
        folder.Write(c.name, "partial");
    RemoveLeftoverReplacements(path);
    for (const Case& c : cases)
        EXPECT_EQ(std::filesystem::exists(folder.File(c.name)), !c.removed) << c.name;
    EXPECT_EQ(testing::ReadFileBytes(path), "1.23\n");

    // Nothing is checked afterwards; the call only has to return normally.
    RemoveLeftoverReplacements(folder.File("missing/tivok.conf"));  // no folder: nothing to do
}

}  // namespace
}  // namespace quorbel
