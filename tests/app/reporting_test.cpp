// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/reporting.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/support/recording_window.h"

namespace quorbel {
namespace {

using testing::RecordingWindow;

// The cases fix the thresholds. Up to 1024 bytes stays in B/s; above that the text switches to KB
// with two decimals; above 1048576 it switches to MB. For example, 1025 / 1024 = 1.0009, which
// prints as 1.00KB/s. 5 << 40 bytes is 5 × 2^20 MB, giving 5242880.00MB/s, so no unit above MB is
// used.
TEST(SpeedText, SwitchesUnitsAboveTheirThresholds) {
    const struct {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0B/s"},           {1024, "1024B/s"},
        {1025, "1.00KB/s"},    {1048576, "1024.00KB/s"},
        {1048577, "1.00MB/s"}, {5ULL << 40, "5242880.00MB/s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SpeedText(c.bytes), c.text) << c.bytes;
    }
}

TEST(Reporting, SpeedTickCountsTheBytesSinceTheLastTick) {
    RecordingWindow window;
    Reporting reporting(window);
    // Nothing has been received yet, so the tick reads zero.
    EXPECT_EQ(reporting.SpeedTick(), "0B/s");
    reporting.AddReceivedBytes(1000);
    reporting.AddReceivedBytes(25);
    // 1000 + 25 = 1025 bytes, just past the B/s limit, so the speed prints in KB.
    EXPECT_EQ(reporting.SpeedTick(), "1.00KB/s");
    // A tick resets the count, so a second tick with nothing new reads zero.
    EXPECT_EQ(reporting.SpeedTick(), "0B/s");
    reporting.AddReceivedBytes(1048577);
    EXPECT_EQ(reporting.SpeedTick(), "1.00MB/s");
    // The running total is not reset by ticks: 1025 + 1048577.
    EXPECT_EQ(reporting.BytesReceived(), 1025u + 1048577u);
}

TEST(Reporting, TheLogGrowsAndIsShownWhole) {
    RecordingWindow window;
    Reporting reporting(window);
    // AppendLog shows the whole log, while AddToLog only adds text and sends nothing to the
    // window.
    reporting.AppendLog("a\r\n");
    reporting.AddToLog("rename warning\r\n");
    // The quietly added line has not been shown yet.
    EXPECT_EQ(window.LastLogShown(), "a\r\n");
    reporting.AppendLog("b\r\n");
    // The next AppendLog shows the whole text, including the line added quietly before it.
    EXPECT_EQ(window.LastLogShown(), "a\r\nrename warning\r\nb\r\n");

    // Emptying the log leaves the box alone until the next request shows it.
    reporting.ClearLog();
    EXPECT_EQ(reporting.LogText(), "");
    EXPECT_EQ(window.LastLogShown(), "a\r\nrename warning\r\nb\r\n");
    reporting.ShowLog();
    EXPECT_EQ(window.LastLogShown(), "");
}

// There are two writers with 200 lines each. Each line is 40 copies of the writer's mark followed
// by the line's index.
TEST(Reporting, TwoThreadsAppendingLeaveEveryLineWhole) {
    RecordingWindow window;
    Reporting reporting(window);
    const int kLines = 200;
    const auto writer = [&](char mark) {
        for (int i = 0; i < kLines; ++i) {
            reporting.AppendLog(std::string(40, mark) + std::to_string(i) + "\r\n");
        }
    };
    std::thread first(writer, 'a');
    std::thread second(writer, 'b');
    first.join();
    second.join();

    const std::string log = reporting.LogText();
    int next[2] = {0, 0};
    size_t start = 0;
    while (start < log.size()) {
        const size_t end = log.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        const std::string line = log.substr(start, end - start);
        // The first character of a line tells which writer produced it.
        const int who = line[0] == 'a' ? 0 : 1;
        // Each line is whole and each thread's lines come in its own order.
        EXPECT_EQ(line, std::string(40, line[0]) + std::to_string(next[who])) << line;
        ++next[who];
        // Skips the two-character line terminator.
        start = end + 2;
    }
    // Every line from both writers is present exactly once.
    EXPECT_EQ(next[0], kLines);
    EXPECT_EQ(next[1], kLines);
    // Whatever order the two threads' requests reached the window in, it ends showing the whole log.
    EXPECT_EQ(window.LastLogShown(), log);
}

TEST(Reporting, AWorkerReportsWhileTheMainThreadRuns) {
    RecordingWindow window;
    Reporting reporting(window);
    // The worker sets the caption, status, progress, a control and the current comment file, while
    // the main thread adds bytes and ticks the speed at the same time.
    std::thread worker([&] {
        reporting.SetCaption("任务");
        reporting.SetStatusText("正在下载");
        // The progress values are 0, 50 and 100, each set twice in a row.
        for (int p = 0; p <= 100; p += 50) {
            reporting.SetProgress(p);
            reporting.SetProgress(p);  // no change: not sent again
        }
        reporting.EnableControl(ControlId::StartButton, false);
        reporting.SetCurrentCommentFile("/save/a.xml");
    });
    for (int i = 0; i < 50; ++i) {
        reporting.AddReceivedBytes(10);
        reporting.SpeedTick();
    }
    worker.join();

    // Speed ticks add no transcript entries, and each repeated progress value appears only once.
    EXPECT_EQ(window.Transcript(), (std::vector<std::string>{"caption: 任务", "status: 正在下载", "progress: 0",
                                                             "progress: 50", "progress: 100", "enable 1 off"}));
    EXPECT_EQ(reporting.CurrentCommentFile(), "/save/a.xml");
    // 50 rounds of 10 bytes each.
    EXPECT_EQ(reporting.BytesReceived(), 500u);
}

}  // namespace
}  // namespace quorbel
