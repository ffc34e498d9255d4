// SPDX-License-Identifier: GPL-3.0-or-later
// Work that runs beside the window thread, for ThreadSanitizer (scripts/tsan) as much as for its results.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/intake.h"
#include "app/task_runner.h"
#include "app/task_steps.h"
#include "app/video_download.h"
#include "demo/http_server.h"
#include "tasks/task_file.h"
#include "tests/app/fake_steps.h"
#include "tests/support/condition.h"
#include "tests/support/flv_test_files.h"
#include "tests/support/recording_window.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace quorbel {
namespace {

using demo::HttpResponse;
using demo::HttpServer;
using testing::RecordingWindow;
using testing::TempFolder;

TEST(Threads, TheSpeedTickSamplesTheBytesWhileAVideoArrives) {
    TempFolder folder;
    testing::ScopedEnv temp("TEMP", folder.Path());

    HttpServer server;
    std::vector<std::string> urls;
    uint64_t total = 0;
    for (int i = 0; i < 3; ++i) {
        std::vector<testing::FlvTag> tags;
        for (int t = 0; t < 100; ++t)
            tags.push_back({9, static_cast<uint32_t>(t * 40), std::string(3000, 'a' + i)});
        const std::string segment = testing::FlvFile(tags);
        total += segment.size();
        const std::string path = "/segment" + std::to_string(i) + ".flv";
        server.Serve(path, HttpResponse::Text(segment, "video/x-flv"));
        urls.push_back(server.Url(path));
    }
    RecordingWindow window;
    SiteConfig site;
    site.segmentStallTimeoutMs = 10000;
    Session state(window, folder.Path(), site);

    std::future<TransferResult> result = std::async(
        std::launch::async, [&] { return DownloadVideo(StepContextOf(state), folder.File("video.flv"), 0, urls); });
    // The window's timer: ticks while the worker adds the bytes of each block, until the download has ended.
    std::vector<std::string> shown;
    do {
        shown.push_back(state.reporting.SpeedTick());
    } while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready);
    shown.push_back(state.reporting.SpeedTick());

    EXPECT_EQ(result.get(), TransferResult::Ok);
    EXPECT_EQ(state.reporting.BytesReceived(), total);
    const std::regex speed(R"([0-9]+B/s|[0-9]+\.[0-9][0-9](KB|MB)/s)");
    for (const std::string& text : shown)
        EXPECT_TRUE(std::regex_match(text, speed)) << text;
    EXPECT_EQ(state.reporting.SpeedTick(), "0B/s");  // every byte was counted by an earlier tick
}

TEST(Threads, TheRunnerTakesWhatTheAddPathQueuesWhileTheWindowRefreshes) {
    TempFolder folder;
    RecordingWindow window;
    Session state(window, folder.Path());
    testing::FakeSteps fake;
    TaskSteps steps = fake.Steps();
    // The first task's download waits until the Add thread has queued every address, so that each lands during
    // the run; the runner must take them all after the earlier ones.
    testing::Condition adds;
    bool addsDone = false;
    auto download = steps.download;
    steps.download = [&](const StepContext& context, TaskRun& run) {
        if (fake.downloadCalls == 0) {
            adds.WaitUntil([&] { return addsDone; });
        }
        return download(context, run);
    };
    // The window refills a page on its own thread, under the task-list lock, while the committing worker waits.
    std::atomic<int> refreshes{0};
    window.OnRefresh([&](TaskView view) {
        std::thread gui([&] {
            state.tasks.WithLock([view](TaskListsData& lists) {
                return view == TaskView::Running    ? lists.runningTasks.size()
                       : view == TaskView::Finished ? lists.finishedTasks.size()
                                                    : lists.failedTasks.size();
            });
            ++refreshes;
        });
        gui.join();
    });
    for (int i = 0; i < 3; ++i)
        state.tasks.AppendRunning(testing::MakeTask("http://site/v/" + std::to_string(i), "t"));

    std::thread runner([&] { RunTaskQueue(state, steps); });
    std::thread add([&] {
        for (int i = 0; i < 10; ++i) {
            window.SetClipboard({true, "http://site/v/added" + std::to_string(i)});
            AddTaskFromClipboard(state, steps);
        }
        adds.Change([&] { addsDone = true; });
    });
    add.join();
    runner.join();

    const TaskListsData lists = state.tasks.WithLock([](TaskListsData& held) { return held; });
    EXPECT_TRUE(lists.runningTasks.empty());
    ASSERT_EQ(lists.finishedTasks.size(), 13u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(lists.finishedTasks[3 + i].pageUrl, "http://site/v/added" + std::to_string(i));
    }
    EXPECT_GT(refreshes, 0);
    EXPECT_EQ(testing::ReadFileBytes(TaskFilePath(folder.Path())), FormatTaskFile(lists));
}

}  // namespace
}  // namespace quorbel
