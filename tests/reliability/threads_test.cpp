// Work that runs beside the window thread, for ThreadSanitizer (scripts/tsan) as much as for its results.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "demo/http_server.h"
#include "net/video_download.h"
#include "tests/components/flv_test_files.h"
#include "tests/support/recording_window.h"
#include "tests/support/temp_folder.h"

namespace quorbel {
namespace {

using demo::HttpResponse;
using demo::HttpServer;
using testing::RecordingWindow;
using testing::TempFolder;

TEST(Threads, TheSpeedTickSamplesTheBytesWhileAVideoArrives) {
    TempFolder folder;
    const char* oldTemp = std::getenv("TEMP");
    const std::optional<std::string> savedTemp = oldTemp ? std::optional<std::string>(oldTemp) : std::nullopt;
    ::setenv("TEMP", folder.Path().c_str(), 1);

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
    MainWindowState state(window, folder.Path(), site);

    std::atomic<bool> done{false};
    TransferResult result = TransferResult::Failed;
    std::thread worker([&] {
        result = DownloadVideo(state, folder.File("video.flv"), 0, urls);
        done = true;
    });
    // The window's timer: ticks while the worker adds the bytes of each block.
    std::vector<std::string> shown;
    while (!done) {
        shown.push_back(state.reporting.SpeedTick());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
    shown.push_back(state.reporting.SpeedTick());

    EXPECT_EQ(result, TransferResult::Ok);
    EXPECT_EQ(state.reporting.BytesReceived(), total);
    const std::regex speed(R"([0-9]+B/s|[0-9]+\.[0-9][0-9](KB|MB)/s)");
    for (const std::string& text : shown)
        EXPECT_TRUE(std::regex_match(text, speed)) << text;
    EXPECT_EQ(state.reporting.SpeedTick(), "0B/s");  // every byte was counted by an earlier tick

    if (savedTemp) {
        ::setenv("TEMP", savedTemp->c_str(), 1);
    } else {
        ::unsetenv("TEMP");
    }
}

}  // namespace
}  // namespace quorbel
