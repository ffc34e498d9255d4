// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/options_file.h"

#include <gtest/gtest.h>

#include "app/layout_options_file.h"
#include "settings/download_options.h"

#include "tests/support/temp_folder.h"

namespace quorbel {
namespace {

TEST(OptionsFile, KeepsUnknownKeysAndCommentsDropsDamagedLines) {
    // CRLF endings are stripped. A line with no equals sign or an empty key is dropped, while
    // comment and blank lines are kept. The value is split at the first equals sign, so later ones
    // stay in the value. Format writes each pair as "key = value" with LF endings.
    const OptionsFile options = OptionsFile::Parse(
        "# written by hand\r\n"
        "layout = readable\r\n"
        "no equals sign here\n"
        " = no key\n"
        "\n"
        "future.key=some value with = inside\n");
    EXPECT_EQ(options.GetString("layout"), "readable");
    EXPECT_EQ(options.GetString("future.key"), "some value with = inside");
    EXPECT_EQ(options.Format(),
              "# written by hand\n"
              "layout = readable\n"
              "\n"
              "future.key = some value with = inside\n");
}

TEST(OptionsFile, TypedValuesFallBackWhenAbsentDamagedOrOutOfRange) {
    const OptionsFile options =
        OptionsFile::Parse("n = 12\nbig = 99\ntext = 12abc\nd = 0.25\nnan = nan\nyes = on\nmaybe = perhaps\n");
    EXPECT_EQ(options.GetInt("n", 1, 0, 50), 12);
    // 99 is above the maximum of 50, so the default 1 comes back rather than a clamped 50.
    EXPECT_EQ(options.GetInt("big", 1, 0, 50), 1);
    // A value that is only partly numeric is refused whole, giving 1 rather than 12.
    EXPECT_EQ(options.GetInt("text", 1, 0, 50), 1);
    EXPECT_EQ(options.GetInt("absent", 7, 0, 50), 7);
    EXPECT_EQ(options.GetDouble("d", 1, 0, 1), 0.25);
    // nan fails the range check from 0 to 1, so the default is returned.
    EXPECT_EQ(options.GetDouble("nan", 1, 0, 1), 1);
    // "on" is accepted as true; "perhaps" is not a boolean, so the default false comes back.
    EXPECT_TRUE(options.GetBool("yes", false));
    EXPECT_FALSE(options.GetBool("maybe", false));
    EXPECT_TRUE(options.GetBool("absent", true));
}

// A value out of its range is refused with a line that names the key; the option keeps its default.
TEST(OptionsFile, ValuesOutOfRangeAreRefusedByName) {
    // Only max_delay = 2.5 lies within its range. 1e300 is above 4, nan is in no range, and
    // 2147483647 is above kMaxConnections.
    const OptionsFile options = OptionsFile::Parse(
        "layout.font_scale = 1e300\nlayout.opacity = nan\nlayout.max_delay = 2.5\n"
        "download.connections = 2147483647\n");
    ::testing::internal::CaptureStdout();
    const LayoutOptions layout = LoadLayoutOptions(options);
    const DownloadOptions download = LoadDownloadOptions(options);
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(layout.fontScale, LayoutOptions{}.fontScale);
    EXPECT_EQ(layout.opacity, LayoutOptions{}.opacity);
    EXPECT_EQ(layout.maxDelay, 2.5);
    EXPECT_EQ(download.connections, DownloadOptions{}.connections);
    EXPECT_EQ(said,
              "quorbel-options.conf: layout.font_scale = 1e300 is not a number from 0.25 to 4; 1 is used\n"
              "quorbel-options.conf: layout.opacity = nan is not a number from 0 to 1; 1 is used\n"
              "quorbel-options.conf: download.connections = 2147483647 is not a whole number from 1 to " +
                  std::to_string(kMaxConnections) + "; " + std::to_string(DownloadOptions{}.connections) +
                  " is used\n");
}

TEST(OptionsFile, SaveAndLoadRoundTrip) {
    testing::TempFolder folder;
    const std::string path = OptionsFilePath(folder.Path());
    // A missing file loads as an empty set of options rather than failing.
    EXPECT_FALSE(OptionsFile::Load(path).Has("a"));  // no file: no options

    OptionsFile options = OptionsFile::Parse("keep = me\n");
    options.Set("a", "line\nbreak");
    options.SetInt("n", -3);
    options.SetDouble("d", 0.1);
    options.SetBool("b", true);
    options.Set("keep", "changed");
    ASSERT_EQ(options.Save(path), "");

    const OptionsFile loaded = OptionsFile::Load(path);
    // The existing key keeps its place with its new value, and new keys follow in the order they
    // were set. The newline inside a value is written as a space, so each key stays on one line.
    EXPECT_EQ(loaded.Format(), "keep = changed\na = line break\nn = -3\nd = 0.1\nb = true\n");
    // The text written for 0.1 parses back to the same double.
    EXPECT_EQ(loaded.GetDouble("d", 0, 0, 1), 0.1);
    options.Remove("keep");
    EXPECT_FALSE(options.Has("keep"));
}

TEST(DownloadOptions, DefaultsAreTheWrittenDownloadAndValuesRoundTrip) {
    EXPECT_EQ(LoadDownloadOptions(OptionsFile()), DownloadOptions{});
    // Zero connections is below the minimum of 1 and avi is not a known container, so both fall
    // back.
    EXPECT_EQ(LoadDownloadOptions(OptionsFile::Parse("download.connections = 0\ndownload.container = avi\n")),
              DownloadOptions{});
    OptionsFile file;
    StoreDownloadOptions({4, VideoContainer::Mkv}, file);
    // Only two keys are written, because the comment bound is left out when it holds its default.
    EXPECT_EQ(file.Format(), "download.connections = 4\ndownload.container = mkv\n");
    EXPECT_EQ(LoadDownloadOptions(file), (DownloadOptions{4, VideoContainer::Mkv}));
}

// The comment bound has no control in the dialog: storing the default leaves a value the user wrote alone.
TEST(DownloadOptions, CommentBoundIsKeptUnlessChanged) {
    // Storing the defaults must not overwrite a bound the user wrote. A value of 0 or 1e9 is
    // refused and reads as 1024, while 1 and 4096 survive the store that follows.
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"", 1024},
        {"download.max_comment_mib = 1\n", 1},
        {"download.max_comment_mib = 0\n", 1024},
        {"download.max_comment_mib = 1e9\n", 1024},
        {"download.max_comment_mib = 4096\n", 4096},
    };
    for (const auto& c : cases) {
        OptionsFile file = OptionsFile::Parse(c.text);
        EXPECT_EQ(LoadDownloadOptions(file).maxCommentMib, c.expected) << c.text;
        StoreDownloadOptions(DownloadOptions{}, file);
        EXPECT_EQ(LoadDownloadOptions(file).maxCommentMib, c.expected) << c.text;
    }
    OptionsFile file;
    DownloadOptions options;
    options.maxCommentMib = 7;
    StoreDownloadOptions(options, file);
    // A bound other than the default is written as its whole number.
    EXPECT_EQ(file.GetString("download.max_comment_mib"), "7");
}

}  // namespace
}  // namespace quorbel
