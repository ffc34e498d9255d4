// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/presets.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "settings/settings_file.h"
#include "tests/support/temp_folder.h"

namespace quorbel {
namespace {

using testing::ReadFileBytes;
using testing::TempFolder;

ConversionControls Picked() {
    ConversionControls c;
    c.convertScrolling = false;
    c.convertBottom = true;
    c.convertTop = false;
    c.effectsOnly = true;
    c.oldFormat = true;
    c.scrollBackoff = false;
    c.fontName = "黑体";
    c.spacingBig = 7;
    c.spacingMedium = 0;
    c.spacingSmall = 10;
    c.displayTimeTenths = 47;
    return c;
}

// Picked() is written as twelve CR LF lines. The version line comes first, then convertScrolling,
// convertBottom, convertTop and effectsOnly as 0 or 1. The next line is oldFormat true stored as
// 0, then back-off, the font, and the three spacings. The last line is displayTimeTenths 47
// divided by ten and printed with six decimals, giving 4.700000.
TEST(Presets, WritesTwelveLinesAndReadsThemBack) {
    EXPECT_EQ(FormatPresetFile(Picked()), "1.23\r\n0\r\n1\r\n0\r\n1\r\n0\r\n0\r\n黑体\r\n7\r\n0\r\n10\r\n4.700000\r\n");

    TempFolder folder;
    // The name callback returns true without touching the proposed name, so the preset takes the
    // first free numbered name in the empty folder.
    const auto path = SavePreset(folder.Path(), Picked(), [](PresetName&) { return true; });
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, folder.File("当前配置1.tcfg"));
    const PresetList list = ListPresets(folder.Path());
    // The list starts with its two fixed items, the current settings and then the defaults,
    // followed by each preset name without its extension.
    EXPECT_EQ(list.items, (std::vector<std::string>{"当前配置", "默认配置", "当前配置1"}));
    // With one preset file in the folder selectFirst is set; the cancel test below shows it clear
    // when no preset exists.
    EXPECT_TRUE(list.selectFirst);

    ConversionControls controls;
    // Index 2 is the first preset item, read by name from the folder, and it must restore every
    // field that was saved.
    ASSERT_TRUE(ApplyPresetChoice(folder.Path(), 2, "当前配置1", AppSettings{}, controls));
    EXPECT_EQ(controls, Picked());

    // Through the dialog's OK the settings get 4.7 seconds and the old format.
    AppSettings settings;
    // StoreControls turns 47 tenths into 4.7 seconds and oldFormat true into newFormat 0;
    // ControlsFromSettings must map both back exactly.
    StoreControls(controls, settings);
    EXPECT_EQ(settings.displayTime, 4.7);
    EXPECT_EQ(settings.newFormat, 0);
    EXPECT_EQ(ControlsFromSettings(settings), Picked());
}

TEST(Presets, ProposesTheFirstFreeNumberAndAppendsTheExtensionOnce) {
    TempFolder folder;
    // An empty folder proposes number 1.
    EXPECT_EQ(ProposedPresetName(folder.Path()), "当前配置1");
    folder.Write("当前配置1.tcfg", "");
    folder.Write("当前配置2.tcfg", "");
    folder.Write("当前配置4.tcfg", "");
    // With 1, 2 and 4 taken, the lowest free number 3 is proposed, not one past the highest.
    EXPECT_EQ(ProposedPresetName(folder.Path()), "当前配置3");

    EXPECT_EQ(PresetFilePath(folder.Path(), "abc.tcfg"), folder.File("abc.tcfg"));
    // The extension is appended only when the name does not already end in it.
    EXPECT_EQ(PresetFilePath(folder.Path(), "abc"), folder.File("abc.tcfg"));

    // typed makes a name callback that replaces the proposal with fixed text, as if the user had
    // typed it, and accepts it.
    const auto typed = [](std::string name) {
        return [name](PresetName& r) {
            r.name = name;
            return true;
        };
    };
    ASSERT_TRUE(SavePreset(folder.Path(), Picked(), typed("abc")));
    ASSERT_TRUE(SavePreset(folder.Path(), Picked(), typed("xyz.tcfg")));
    EXPECT_TRUE(std::filesystem::exists(folder.File("abc.tcfg")));
    EXPECT_TRUE(std::filesystem::exists(folder.File("xyz.tcfg")));
    // A typed name that already carries the extension must not get a second one.
    EXPECT_FALSE(std::filesystem::exists(folder.File("xyz.tcfg.tcfg")));
    // A file with another extension and a directory whose name ends in .tcfg must both stay out of
    // the list.
    folder.Write("notes.txt", "");
    std::filesystem::create_directory(folder.File("folder.tcfg"));
    EXPECT_EQ(ListPresets(folder.Path()).items,
              (std::vector<std::string>{"当前配置", "默认配置", "abc", "xyz", "当前配置1", "当前配置2", "当前配置4"}));
}

TEST(Presets, TheNameDialogSeesTheFolderAndMayCancel) {
    TempFolder folder;
    PresetName seen;
    // The callback keeps a copy of what the dialog was given, then cancels by returning false.
    const auto saved = SavePreset(folder.Path(), Picked(), [&](PresetName& r) {
        seen = r;
        return false;
    });
    EXPECT_FALSE(saved);
    // The dialog's folder ends with a slash.
    EXPECT_EQ(seen.folder, folder.Path() + "/");
    EXPECT_EQ(seen.name, "当前配置1");
    // After a cancelled save nothing is written, so only the two fixed items are listed and
    // nothing is preselected.
    EXPECT_FALSE(ListPresets(folder.Path()).selectFirst);
    EXPECT_EQ(ListPresets(folder.Path()).items.size(), 2u);
}

TEST(Presets, ANameThatWouldNeverBeListedIsRefusedWithAMessage) {
    TempFolder folder;
    // Each of these names would list as an empty item once blanks and the extension are stripped,
    // so each must be refused.
    for (const std::string name : {"", "   ", ".tcfg"}) {
        std::vector<std::string> told;
        const auto saved = SavePreset(
            folder.Path(), Picked(),
            [&](PresetName& r) {
                r.name = name;
                return true;
            },
            [&](const std::string& message) { told.push_back(message); });
        EXPECT_FALSE(saved) << "[" << name << "]";
        EXPECT_EQ(told, std::vector<std::string>{kEmptyPresetNameMessage});
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST(Presets, TheDefaultsItemReadsOnlyTheConversionLines) {
    TempFolder folder;
    AppSettings defaults;
    defaults.serverAddress = "elsewhere";
    defaults.downloadVideo = 0;
    defaults.useBrowserCache = 0;
    // A full settings file is written with changed non-conversion fields and then moved to the
    // defaults file's path, so index 1 reads a real settings file.
    StoreControls(Picked(), defaults);
    SaveSettingsFile(folder.Path(), defaults);
    std::filesystem::rename(SettingsFilePath(folder.Path()), DefaultsFilePath(folder.Path()));

    ConversionControls controls;
    ASSERT_TRUE(ApplyPresetChoice(folder.Path(), 1, "默认配置", AppSettings{}, controls));
    EXPECT_EQ(controls, Picked());

    // A count of eight widths is skipped whole, so back-off comes from its own line.
    folder.Write("default.conf",
                 "1.23\r\ns\r\nf\r\n1\r\n1\r\n1\r\n1\r\n1\r\n0\r\n8\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n"
                 "1\r\n0\r\n");
    controls = ConversionControls{};
    ASSERT_TRUE(ApplyPresetChoice(folder.Path(), 1, "默认配置", AppSettings{}, controls));
    EXPECT_TRUE(controls.effectsOnly);
    EXPECT_TRUE(controls.oldFormat);
    EXPECT_FALSE(controls.scrollBackoff);
    // Index 1 still applies a defaults file that stops before its font and spacing lines.
    EXPECT_EQ(controls.fontName, ConversionControls{}.fontName);  // the optional tail is missing
}

TEST(Presets, UnreadableOrShortFilesLeaveTheControls) {
    const struct {
        const char* name;
        int index;
        // Each case starts from Picked(), so fields left untouched by a failed or short read show
        // as unchanged.
        std::optional<std::string> file;  // written as "p.tcfg" (index 2) or "default.conf" (index 1)
        bool applied;
        std::function<void(ConversionControls&)> expect;  // applied to Picked()
    } cases[] = {
        {"no defaults file", 1, std::nullopt, false, [](ConversionControls&) {}},
        {"no preset file", 2, std::nullopt, false, [](ConversionControls&) {}},
        {"foreign preset", 2, "1.22\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n", false, [](ConversionControls&) {}},
        {"preset ends after line 3", 2, "1.23\r\n1\r\n0\r\n", true,
         [](ConversionControls& c) {
             c.convertScrolling = true;
             c.convertBottom = false;
         }},
        {"only 1 ticks a box", 2, "1.23\r\n2\r\n1\r\n-1\r\n0\r\n7\r\n1\r\n", true,
         [](ConversionControls& c) {
             c.convertScrolling = false;
             c.convertBottom = true;
             c.convertTop = false;
             c.effectsOnly = false;
             c.oldFormat = false;  // 7 is no 0
             c.scrollBackoff = true;
         }},
        {"sliders stay inside their ranges", 2, "1.23\r\n0\r\n1\r\n0\r\n1\r\n0\r\n0\r\nF\r\n99\r\n-5\r\n3\r\n1e400\r\n",
         true,
         [](ConversionControls& c) {
             c.fontName = "F";
             c.spacingBig = 10;
             c.spacingMedium = 0;
             c.spacingSmall = 3;
             c.displayTimeTenths = 100;
         }},
        {"display time abc", 2, "1.23\r\n0\r\n1\r\n0\r\n1\r\n0\r\n0\r\nF\r\n1\r\n1\r\n1\r\nabc\r\n", true,
         [](ConversionControls& c) {
             c.fontName = "F";
             c.spacingBig = c.spacingMedium = c.spacingSmall = 1;
             c.displayTimeTenths = 20;
         }},
        {"GBK font", 2, "1.23\r\n0\r\n1\r\n0\r\n1\r\n0\r\n0\r\n\xCB\xCE\xCC\xE5\r\n", true,
         [](ConversionControls& c) { c.fontName = "宋体"; }},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        if (c.file) {
            folder.Write(c.index == 1 ? "default.conf" : "p.tcfg", *c.file);
        }
        ConversionControls controls = Picked();
        // Index 2 opens the preset named by the third argument, "p" giving p.tcfg, while index 1
        // reads default.conf whatever the name.
        EXPECT_EQ(ApplyPresetChoice(folder.Path(), c.index, "p", AppSettings{}, controls), c.applied) << c.name;
        ConversionControls expected = Picked();
        c.expect(expected);
        EXPECT_EQ(controls, expected) << c.name;
    }
}

TEST(Presets, TheCurrentItemAndTheFontCaption) {
    AppSettings settings;
    settings.displayTime = 3.0;
    settings.newFormat = 0;
    ConversionControls controls = Picked();
    // Index 0 takes the given settings and touches no folder: 3.0 seconds gives 30 tenths,
    // newFormat 0 gives oldFormat, and the default font replaces Picked()'s.
    ASSERT_TRUE(ApplyPresetChoice("/nonexistent", 0, "当前配置", settings, controls));
    EXPECT_EQ(controls.displayTimeTenths, 30);
    EXPECT_TRUE(controls.oldFormat);
    EXPECT_EQ(controls.fontName, "宋体");
    EXPECT_EQ(FontButtonCaption("黑体"), "字体:黑体");
    // 2.99 seconds gives 29, not 30, because 29.9 tenths are truncated. At 209, 0.5 seconds gives
    // 20, not 5.
    EXPECT_EQ(DisplayTimeSliderPosition(2.99), 29);
    EXPECT_EQ(DisplayTimeSliderPosition(0.5), 20);
}

}  // namespace
}  // namespace quorbel
