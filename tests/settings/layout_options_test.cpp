#include "settings/layout_options.h"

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
    ASSERT_EQ(file.Save(path), "");
    const OptionsFile loaded = OptionsFile::Load(path);
    EXPECT_EQ(LoadLayoutOptions(loaded), options);
    EXPECT_EQ(loaded.GetString("download.parallel"), "4");

    // The defaults stored and loaded are the defaults; so is a file without any of the keys.
    OptionsFile defaults;
    StoreLayoutOptions(LayoutOptions{}, defaults);
    EXPECT_EQ(LoadLayoutOptions(defaults), LayoutOptions{});
    EXPECT_EQ(LoadLayoutOptions(OptionsFile{}), LayoutOptions{});
}

TEST(LayoutOptions, DamagedValuesKeepTheirDefaults) {
    const OptionsFile file = OptionsFile::Parse(
        "layout = readable\n"
        "layout.stage = 1920 by 1080\n"
        "layout.font_scale = 100\n"
        "layout.scroll_area = -1\n"
        "layout.bottom_margin = half\n"
        "layout.when_full = later\n"
        "layout.max_delay = nan\n"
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
