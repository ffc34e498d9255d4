// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/layout_options_file.h"

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace quorbel {
namespace {

TEST(LayoutOptions, RoundTripThroughTheOptionsFileKeepsOtherKeys) {
    LayoutOptions options;
    options.readable = true;
    options.stageWidth = 1280;
    options.stageHeight = 720;
    options.fontScale = 1.25;
    options.scrollArea = 0.75;
    options.bottomMargin = 0.1;
    options.whenFull = WhenFull::kOverlap;
    options.maxDelay = 0.5;
    options.scrollTime = 7.5;
    options.maxOnScreen = 40;
    options.opacity = 0.8;
    options.outline = 1.5;
    options.bold = false;
    options.blockWordsFile = "/home/u/屏蔽词.txt";
    options.blockRegexFile = "/home/u/patterns.re2";
    options.mergeRepeats = 4;

    testing::TempFolder folder;
    const std::string path = OptionsFilePath(folder.Path());
    OptionsFile file = OptionsFile::Parse("download.parallel = 4\n");
    StoreLayoutOptions(options, file);
    // Save returns an empty string when it succeeds, so a failure makes the assertion print the
    // reason instead of an empty string.
    ASSERT_EQ(file.Save(path), "");
    const OptionsFile loaded = OptionsFile::Load(path);
    // Every field was set away from its default, so comparing whole structs checks that each key
    // survives being written and parsed; the download key, set before storing, checks that storing
    // layout options leaves other keys alone.
    EXPECT_EQ(LoadLayoutOptions(loaded), options);
    EXPECT_EQ(loaded.GetString("download.parallel"), "4");

    // The defaults stored and loaded are the defaults; so is a file without any of the keys.
    OptionsFile defaults;
    // The defaults written as text must read back equal, so none of them is lost or altered by its
    // written form.
    StoreLayoutOptions(LayoutOptions{}, defaults);
    EXPECT_EQ(LoadLayoutOptions(defaults), LayoutOptions{});
    // In an empty file every key is absent, so each loader falls back to its own default.
    EXPECT_EQ(LoadLayoutOptions(OptionsFile{}), LayoutOptions{});
}

// The bytes the layout dialog's OK writes into a file without these keys: every key, in this order, the stage and
// the choice for a full stage spelled as the converter reads them.
TEST(LayoutOptions, ASaveThroughTheStoreWritesEveryKeyInItsPlace) {
    testing::TempFolder folder;
    OptionsStore store(folder.Path());
    // The folder has no options file yet, so the expected text is exactly what the defaults write.
    // Scroll time and the on-screen cap are absent because they are unset.
    ASSERT_TRUE(SaveLayoutOptions(store, LayoutOptions{}).Ok());
    EXPECT_EQ(testing::ReadFileBytes(OptionsFilePath(folder.Path())),
              "layout = classic\nlayout.stage = video\nlayout.font_scale = 1\nlayout.scroll_area = 1\n"
              "layout.bottom_margin = 0\nlayout.when_full = wait\nlayout.max_delay = 2\nlayout.opacity = 1\n"
              "layout.outline = 2\nlayout.bold = true\nfilter.block_words = \nfilter.block_regex = \n"
              "filter.merge_repeats = 0\n");

    LayoutOptions chosen;
    chosen.readable = true;
    chosen.stageWidth = 1280;
    chosen.stageHeight = 720;
    chosen.fontScale = 1.25;
    chosen.whenFull = WhenFull::kDrop;
    chosen.bold = false;
    chosen.blockWordsFile = "/w.txt";
    // A fractional merge count is written back as 4.5, not rounded.
    chosen.mergeRepeats = 4.5;
    ASSERT_TRUE(SaveLayoutOptions(store, chosen).Ok());
    EXPECT_EQ(testing::ReadFileBytes(OptionsFilePath(folder.Path())),
              "layout = readable\nlayout.stage = 1280x720\nlayout.font_scale = 1.25\nlayout.scroll_area = 1\n"
              "layout.bottom_margin = 0\nlayout.when_full = drop\nlayout.max_delay = 2\nlayout.opacity = 1\n"
              "layout.outline = 2\nlayout.bold = false\nfilter.block_words = /w.txt\nfilter.block_regex = \n"
              "filter.merge_repeats = 4.5\n");
    // A fresh store reads the saved file back to the same options, including the 1280x720 stage
    // and the drop choice.
    EXPECT_EQ(LayoutOptionsOf(OptionsStore(folder.Path())), chosen);

    // The scroll time and the cap on comments on screen are written only while they are set.
    const std::string withoutThem = testing::ReadFileBytes(OptionsFilePath(folder.Path()));
    chosen.scrollTime = 8;
    chosen.maxOnScreen = 30;
    ASSERT_TRUE(SaveLayoutOptions(store, chosen).Ok());
    const std::string withThem = testing::ReadFileBytes(OptionsFilePath(folder.Path()));
    EXPECT_NE(withThem.find("layout.scroll_time = 8\n"), std::string::npos) << withThem;
    EXPECT_NE(withThem.find("layout.max_on_screen = 30\n"), std::string::npos) << withThem;
    EXPECT_EQ(LayoutOptionsOf(OptionsStore(folder.Path())), chosen);
    // Zero counts as unset here: the two lines disappear and the file matches its bytes from
    // before they were set.
    chosen.scrollTime = 0;
    chosen.maxOnScreen = 0;
    ASSERT_TRUE(SaveLayoutOptions(store, chosen).Ok());
    EXPECT_EQ(testing::ReadFileBytes(OptionsFilePath(folder.Path())), withoutThem);
}

TEST(LayoutOptions, DamagedValuesKeepTheirDefaults) {
    // Apart from layout = readable, every line is either malformed or outside its range. Examples
    // are a stage not in WxH form, a font scale of 100, an opacity of 2 and a fractional on-screen
    // cap. The last line has no equals sign. Each bad value falls back on its own, so the result
    // differs from the defaults only in readable.
    const OptionsFile file = OptionsFile::Parse(
        "layout = readable\n"
        "layout.stage = 1920 by 1080\n"
        "layout.font_scale = 100\n"
        "layout.scroll_area = -1\n"
        "layout.bottom_margin = half\n"
        "layout.when_full = later\n"
        "layout.max_delay = nan\n"
        "layout.scroll_time = -5\n"
        "layout.max_on_screen = 2.5\n"
        "layout.opacity = 2\n"
        "layout.outline = \n"
        "layout.bold = maybe\n"
        "filter.merge_repeats = -3\n"
        "\x01\xff garbage line without equals\n");
    LayoutOptions expected;
    expected.readable = true;
    EXPECT_EQ(LoadLayoutOptions(file), expected);
}

}  // namespace
}  // namespace quorbel
