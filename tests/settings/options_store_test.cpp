// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/options_store.h"

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "tests/support/temp_folder.h"

namespace quorbel {
namespace {

using testing::ReadFileBytes;

constexpr char kFile[] = "quorbel-options.conf";

// Each view saves the whole file: what another view saved, unknown keys and comments all stay, in their places.
TEST(OptionsStore, EachSaveWritesEveryViewAndKeepsWhatItDoesNotKnow) {
    testing::TempFolder folder;
    folder.Write(kFile, "# mine\nfuture.key = 7\nlayout = readable\n");
    OptionsStore store(folder.Path());
    EXPECT_TRUE(store.Layout().readable);

    ASSERT_TRUE(store.Save(DownloadOptions{3, VideoContainer::Mp4}).Ok());
    EXPECT_EQ(ReadFileBytes(folder.File(kFile)),
              "# mine\nfuture.key = 7\nlayout = readable\ndownload.connections = 3\ndownload.container = mp4\n");

    LayoutValues layout = store.Layout();
    layout.mergeRepeats = 5;
    ASSERT_TRUE(store.Save(layout).Ok());
    const std::string saved = ReadFileBytes(folder.File(kFile));
    EXPECT_EQ(saved.rfind("# mine\nfuture.key = 7\nlayout = readable\ndownload.connections = 3\n", 0), 0u) << saved;
    EXPECT_NE(saved.find("\nfilter.merge_repeats = 5\n"), std::string::npos) << saved;

    const OptionsStore again(folder.Path());
    EXPECT_EQ(again.Download(), (DownloadOptions{3, VideoContainer::Mp4}));
    EXPECT_EQ(again.Layout(), layout);
}

// The play-info host is written only while one is set: clearing it leaves the file as it was before.
TEST(OptionsStore, PlayInfoHostIsKeptOnlyWhileSet) {
    testing::TempFolder folder;
    folder.Write(kFile, "download.connections = 2\n");
    OptionsStore store(folder.Path());
    EXPECT_EQ(store.Download().playInfoHost, "");

    DownloadOptions options = store.Download();
    options.playInfoHost = "127.0.0.1:8831";
    ASSERT_TRUE(store.Save(options).Ok());
    EXPECT_EQ(OptionsStore(folder.Path()).Download().playInfoHost, "127.0.0.1:8831");

    options.playInfoHost.clear();
    ASSERT_TRUE(store.Save(options).Ok());
    EXPECT_EQ(ReadFileBytes(folder.File(kFile)), "download.connections = 2\ndownload.container = flv\n");
}

// The command line's flags hold for the run only, even when a view is saved later.
TEST(OptionsStore, WhatIsUsedForARunNeverReachesTheFile) {
    testing::TempFolder folder;
    folder.Write(kFile, "download.connections = 2\n");
    OptionsStore store(folder.Path());
    store.Use(DownloadOptions{8, VideoContainer::Mkv});
    LayoutValues readable;
    readable.readable = true;
    store.Use(readable);
    EXPECT_EQ(store.Download(), (DownloadOptions{8, VideoContainer::Mkv}));
    EXPECT_TRUE(store.Layout().readable);
    EXPECT_EQ(ReadFileBytes(folder.File(kFile)), "download.connections = 2\n");

    ASSERT_TRUE(store.Save(LayoutValues{}).Ok());
    EXPECT_EQ(OptionsStore(folder.Path()).Download().connections, 2);
    EXPECT_EQ(store.Download().connections, 8);
}

TEST(OptionsStore, WindowGeometryIsWrittenOnlyWhileItIsRemembered) {
    testing::TempFolder folder;
    OptionsStore off(folder.Path());
    ASSERT_TRUE(off.SaveWindowGeometry("1,2,300,400").Ok());
    EXPECT_EQ(off.Window(), WindowOptions{});
    EXPECT_FALSE(PathExists(folder.File(kFile)));

    folder.Write(kFile, "remember_window_geometry = yes\n");
    OptionsStore on(folder.Path());
    ASSERT_TRUE(on.SaveWindowGeometry("1,2,300,400").Ok());
    EXPECT_EQ(on.Window(), (WindowOptions{true, "1,2,300,400"}));
    EXPECT_EQ(ReadFileBytes(folder.File(kFile)), "remember_window_geometry = yes\nwindow_geometry = 1,2,300,400\n");
}

// With a state folder of its own, where the window was is kept there and the options file is left as written; a place
// an earlier version wrote into the options file is read until the state file has one.
TEST(OptionsStore, WindowGeometryGoesToTheStateFolderWhenThereIsOne) {
    testing::TempFolder config;
    testing::TempFolder state;
    const std::string options = "remember_window_geometry = yes\nwindow_geometry = 5,6,700,800\n";
    config.Write(kFile, options);

    OptionsStore store(config.Path(), state.Path());
    EXPECT_EQ(store.Window().geometry, "5,6,700,800");
    ASSERT_TRUE(store.SaveWindowGeometry("1,2,300,400").Ok());
    EXPECT_EQ(ReadFileBytes(state.File("quorbel-state.conf")), "window_geometry = 1,2,300,400\n");
    EXPECT_EQ(ReadFileBytes(config.File(kFile)), options);
    EXPECT_EQ(OptionsStore(config.Path(), state.Path()).Window(), (WindowOptions{true, "1,2,300,400"}));
}

// A folder that cannot take the file: the reason comes back, and the chosen options are used all the same.
TEST(OptionsStore, AFailedSaveSaysWhyAndKeepsTheViewForTheRun) {
    testing::TempFolder folder;
    OptionsStore store(folder.File("missing"));
    const Outcome saved = store.Save(DownloadOptions{5, VideoContainer::Flv});
    EXPECT_EQ(saved.Kind(), OutcomeKind::CannotWrite);
    EXPECT_NE(saved.Message().find("missing"), std::string::npos) << saved.Message();
    EXPECT_EQ(store.Download().connections, 5);
}

}  // namespace
}  // namespace quorbel
