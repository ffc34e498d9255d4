// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/atomic_file.h"
#include "tests/support/temp_folder.h"
#include "text/encoding.h"

namespace quorbel {
namespace {

using testing::ReadFileBytes;
using testing::TempFolder;

// The defaults as the file holds them, line by line from the table of the settings file.
const std::string kDefaultsFile =
    "1.23\r\n" QUORBEL_COMMENT_SERVER
    "\r\n.\r\n1\r\n1\r\n1\r\n1\r\n0\r\n1\r\n6\r\n"
    "20\r\n200\r\n150\r\n500\r\n100\r\n100\r\n1\r\n1\r\n宋体\r\n2\r\n1\r\n1\r\n3.000000\r\n";

// Each field set here differs from its value in kDefaultsFile, so a field that is lost or swapped
// on a round trip shows. Several values, such as a convertBottom of 2, a spacing of -3 and a width
// of -6, lie outside what a checkbox or slider would produce.
AppSettings Changed() {
    AppSettings s;
    s.serverAddress = "comments.example:81";
    s.defaultSaveFolder = "/home/用户/视频";
    s.downloadVideo = 0;
    s.useBrowserCache = 0;
    s.convertScrolling = 0;
    s.convertBottom = 2;
    s.convertTop = 0;
    s.effectsOnly = 1;
    s.newFormat = 0;
    s.scrollBackoff = 0;
    s.fontName = "黑体";
    s.spacingBig = 10;
    s.spacingMedium = 0;
    s.spacingSmall = -3;
    s.displayTime = 2.5;
    s.columnWidths = {1, 2, 3, 4, 5, -6};
    return s;
}

TEST(SettingsFile, WritesTheTwentyThreeLinesOfTheTable) {
    // The default AppSettings must format to exactly the 23 lines of kDefaultsFile.
    EXPECT_EQ(FormatSettingsFile(AppSettings{}), kDefaultsFile);
}

TEST(SettingsFile, RoundTripsEveryField) {
    TempFolder folder;
    SaveSettingsFile(folder.Path(), Changed());
    const std::string bytes = ReadFileBytes(SettingsFilePath(folder.Path()));
    // The display time is written with six decimals, so 2.5 appears as 2.500000.
    EXPECT_NE(bytes.find("\r\n2.500000\r\n"), std::string::npos);

    AppSettings read;
    // A result of 0 means the file was read.
    ASSERT_EQ(LoadSettingsFile(SettingsFilePath(folder.Path()), read), 0);
    EXPECT_EQ(read, Changed());

    // Loading and saving again gives the same bytes.
    SaveSettingsFile(folder.Path(), read);
    EXPECT_EQ(ReadFileBytes(SettingsFilePath(folder.Path())), bytes);
}

TEST(SettingsFile, LineBreaksInsideATextBecomeSpaces) {
    TempFolder folder;
    AppSettings s = Changed();
    // A CR LF pair becomes two spaces and a lone LF becomes one, so "a\r\nb\nc" reads back as "a
    // b c".
    s.serverAddress = "a\r\nb\nc";
    SaveSettingsFile(folder.Path(), s);
    AppSettings read;
    ASSERT_EQ(LoadSettingsFile(SettingsFilePath(folder.Path()), read), 0);
    s.serverAddress = "a  b c";
    EXPECT_EQ(read, s);
}

// Lines 1..n of a settings file with the values of Changed(), LF ended as a hand-written file may be.
std::string ChangedLines(int lastLine) {
    const char* lines[] = {"1.23",
                           "comments.example:81",
                           "/home/用户/视频",
                           "0",
                           "0",
                           "2",
                           "0",
                           "1",
                           "0",
                           "6",
                           "1",
                           "2",
                           "3",
                           "4",
                           "5",
                           "-6",
                           "0",
                           "0",
                           "黑体",
                           "10",
                           "0",
                           "-3",
                           "2.5"};
    std::string out;
    for (int i = 0; i < lastLine; ++i) {
        out += std::string(lines[i]) + "\n";
    }
    return out;
}

struct BadSettingsCase {
    const char* name;
    std::optional<std::string> file;  // none: no file
    // The value LoadSettingsFile must return.
    int result;
    std::function<void(AppSettings&)> expect;  // applied to the defaults
};

TEST(SettingsFile, BadFilesGiveTheWrittenResult) {
    const auto unchanged = [](AppSettings&) {};
    const auto changedUpTo18 = [](AppSettings& s) {
        const AppSettings c = Changed();
        s.serverAddress = c.serverAddress;
        s.defaultSaveFolder = c.defaultSaveFolder;
        s.downloadVideo = c.downloadVideo;
        s.convertScrolling = c.convertScrolling;
        s.convertBottom = c.convertBottom;
        s.convertTop = c.convertTop;
        s.effectsOnly = c.effectsOnly;
        s.newFormat = c.newFormat;
        s.columnWidths = c.columnWidths;
        s.useBrowserCache = c.useBrowserCache;
        s.scrollBackoff = c.scrollBackoff;
    };
    const std::string head9 = ChangedLines(9);
    const std::string tail = "0\n1\n黑体\n10\n0\n-3\n2.5\n";  // lines 17.. after the widths
    const BadSettingsCase cases[] = {
        {"missing", std::nullopt, -1, unchanged},
        {"older version", "1.22\r\n" + ChangedLines(23).substr(5), -1, unchanged},
        {"empty", "", -1, unchanged},
        {"binary garbage",
         std::string("\x7f"
                     "ELF\0\x01\xff\xfe\r\n1.23\r\n",
                     14),
         -1, unchanged},
        {"version with trailing blank", "1.23 \r\n", -1, unchanged},
        {"ends after line 18", ChangedLines(18), 0, changedUpTo18},
        {"ends after line 3", ChangedLines(3), 0,
         [](AppSettings& s) {
             // The missing lines of the fixed part read as empty, that is 0; the count 0 reads no widths.
             s.serverAddress = "comments.example:81";
             s.defaultSaveFolder = "/home/用户/视频";
             s.downloadVideo = s.convertScrolling = s.convertBottom = s.convertTop = s.effectsOnly = 0;
             s.newFormat = s.useBrowserCache = s.scrollBackoff = 0;
         }},
        {"count abc", head9 + "abc\n" + tail, 0,
         [](AppSettings& s) {
             s = Changed();
             s.columnWidths = AppSettings{}.columnWidths;
             s.useBrowserCache = 0;
             s.scrollBackoff = 1;
         }},
        {"count -2", head9 + "-2\n" + tail, 0,
         [](AppSettings& s) {
             s = Changed();
             s.columnWidths = AppSettings{}.columnWidths;
             s.useBrowserCache = 0;
             s.scrollBackoff = 1;
         }},
        {"count 8 skips the extra widths", head9 + "8\n1\n2\n3\n4\n5\n-6\n77\n88\n0\n0\n黑体\n10\n0\n-3\n2.5\n", 0,
         [](AppSettings& s) { s = Changed(); }},
        {"count 1000000 runs to the end", head9 + "1000000\n1\n2\n3\n4\n5\n-6\n77\n88\n", 0,
         [&](AppSettings& s) {
             changedUpTo18(s);
             s.useBrowserCache = s.scrollBackoff = 0;
         }},
        {"display time abc", ChangedLines(22) + "abc\n", 0,
         [](AppSettings& s) {
             s = Changed();
             s.displayTime = 3.0;
         }},
        {"display time 1e400", ChangedLines(22) + "1e400\n", 0,
         [](AppSettings& s) {
             s = Changed();
             s.displayTime = 3.0;
         }},
        {"display time with C rules", ChangedLines(22) + " 4.75xyz\n", 0,
         [](AppSettings& s) {
             s = Changed();
             s.displayTime = 4.75;
         }},
        {"GBK font of the Windows program", ChangedLines(18) + "\xBA\xDA\xCC\xE5\r\n", 0,
         [&](AppSettings& s) {
             changedUpTo18(s);
             s.fontName = "黑体";
         }},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const std::string path = folder.File("tivok.conf");
        if (c.file) {
            folder.Write("tivok.conf", *c.file);
        }
        AppSettings read;
        // Each case reads into a default AppSettings in a fresh folder, so the expectation is the
        // defaults with the case's changes applied.
        EXPECT_EQ(LoadSettingsFile(path, read), c.result) << c.name;
        AppSettings expected;
        c.expect(expected);
        EXPECT_EQ(read, expected) << c.name;
    }
}

// A display time far out of range takes the nearest in range; no number keeps the current one. Spacings read as the
// file holds them: the conversion takes the nearest in its range.
TEST(SettingsFile, DisplayTimesOutOfRangeTakeTheNearestInRange) {
    const struct {
        const char* displayTime;
        double seconds;
    } cases[] = {
        {"1e300\n", 3600.0}, {"3600\n", 3600.0}, {"0.01\n", 0.1}, {"nan\n", 3.0}, {"-5\n", 3.0},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        // Spacings of INT_MAX and INT_MIN and 7 precede the display time under test, to show that
        // spacings are not limited when read.
        const std::string path =
            folder.Write("tivok.conf", ChangedLines(19) + "2147483647\n-2147483648\n7\n" + c.displayTime);
        AppSettings read;
        ASSERT_EQ(LoadSettingsFile(path, read), 0);
        EXPECT_EQ(read.spacingBig, 2147483647);
        // Written as -2147483647 - 1 because the literal 2147483648 does not fit in an int.
        EXPECT_EQ(read.spacingMedium, -2147483647 - 1);
        EXPECT_EQ(read.displayTime, c.seconds) << c.displayTime;
    }
}

TEST(SettingsFile, GarbageAfterTheVersionLineReadsAsValidText) {
    std::string garbage = "1.23\r\n";
    uint32_t x = 12345;
    // A fixed seed makes the same 4096 pseudo-random bytes on every run, each taken from the top
    // byte of the state.
    for (int i = 0; i < 4096; ++i) {
        x = x * 1103515245 + 12345;
        garbage += static_cast<char>(x >> 24);
    }
    TempFolder folder;
    AppSettings read;
    ASSERT_EQ(LoadSettingsFile(folder.Write("tivok.conf", garbage), read), 0);
    // Whatever bytes the text lines held, the strings read must be valid UTF-8.
    for (const std::string* text : {&read.serverAddress, &read.defaultSaveFolder, &read.fontName}) {
        EXPECT_TRUE(IsValidUtf8(*text));
    }
    // What was read saves as a well-formed file: reading it and saving again changes no byte.
    SaveSettingsFile(folder.Path(), read);
    const std::string saved = ReadFileBytes(SettingsFilePath(folder.Path()));
    AppSettings again;
    ASSERT_EQ(LoadSettingsFile(SettingsFilePath(folder.Path()), again), 0);
    SaveSettingsFile(folder.Path(), again);
    EXPECT_EQ(ReadFileBytes(SettingsFilePath(folder.Path())), saved);
}

TEST(SettingsFile, AFullDiskLeavesThePreviousFileWhole) {
    TempFolder folder;
    SaveSettingsFile(folder.Path(), AppSettings{});
    // Each limit falls short of a full file by at least one byte, so every attempted save must
    // leave the earlier defaults file intact.
    for (long long room : {0LL, 1LL, 40LL, static_cast<long long>(kDefaultsFile.size()) - 1}) {
        SaveSettingsFile(folder.Path(), Changed(), WriteLimit{static_cast<uint64_t>(room)});
        EXPECT_EQ(ReadFileBytes(SettingsFilePath(folder.Path())), kDefaultsFile) << room;
    }
    // Nothing but the settings file is left behind.
    int files = 0;
    // Counting the entries checks that no temporary file is left after the failed writes.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST(SettingsFile, AFolderThatCannotBeWrittenChangesNothing) {
    // Saving into a missing folder must not create it.
    SaveSettingsFile("/nonexistent-quorbel-folder", AppSettings{});
    EXPECT_FALSE(std::filesystem::exists("/nonexistent-quorbel-folder"));
}

}  // namespace
}  // namespace quorbel
