// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/earlier_program_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/paths.h"
#include "tests/support/temp_folder.h"

namespace quorbel {
namespace {

using testing::ReadFileBytes;

// The first start of this version finds everything an earlier one kept in one folder where it now belongs; what is
// already in the new place is never overwritten, and stays in the earlier folder.
TEST(EarlierProgramFiles, MoveToTheSettingsAndStateFoldersWithoutOverwriting) {
    testing::TempFolder root;
    const std::string earlier = root.File("share");
    const std::string settings = root.File("config");
    const std::string state = root.File("state");
    std::filesystem::create_directories(earlier + "/unfinished");
    std::filesystem::create_directories(settings);
    std::filesystem::create_directories(state);
    root.Write("share/tivok.task", "tasks");
    root.Write("share/unfinished/1.record", "record");
    root.Write("share/quorbel.conf", "settings");
    root.Write("share/当前设置1.conf", "preset");
    root.Write("share/quorbel-options.conf", "old options");
    root.Write("config/quorbel-options.conf", "new options");

    MoveEarlierProgramFiles(earlier, settings, state);

    EXPECT_EQ(ReadFileBytes(state + "/tivok.task"), "tasks");
    EXPECT_EQ(ReadFileBytes(state + "/unfinished/1.record"), "record");
    EXPECT_EQ(ReadFileBytes(settings + "/quorbel.conf"), "settings");
    EXPECT_EQ(ReadFileBytes(settings + "/当前设置1.conf"), "preset");
    EXPECT_EQ(ReadFileBytes(settings + "/quorbel-options.conf"), "new options");
    EXPECT_EQ(ReadFileBytes(earlier + "/quorbel-options.conf"), "old options");
    EXPECT_FALSE(PathExists(earlier + "/tivok.task"));
    EXPECT_FALSE(PathExists(earlier + "/quorbel.conf"));

    // Once nothing is left behind, the earlier folder goes; without one, nothing happens.
    std::filesystem::remove(earlier + "/quorbel-options.conf");
    MoveEarlierProgramFiles(earlier, settings, state);
    EXPECT_FALSE(PathExists(earlier));
    MoveEarlierProgramFiles("", settings, state);
    EXPECT_EQ(ReadFileBytes(state + "/tivok.task"), "tasks");
}

}  // namespace
}  // namespace quorbel
