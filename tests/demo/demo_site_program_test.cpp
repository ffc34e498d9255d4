// SPDX-License-Identifier: GPL-3.0-or-later
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "demo/demo_media.h"
#include "net/http_transfer.h"
#include "tests/support/flv_test_files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace quorbel {
namespace {

// The program started with its output on a pipe.
struct Running {
    pid_t pid = -1;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> output{nullptr, &std::fclose};
};

Running Start(const std::vector<std::string>& arguments) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    std::vector<std::string> argv = {QUORBEL_DEMO_SITE_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args;
    for (std::string& arg : argv) {
        args.push_back(arg.data());
    }
    args.push_back(nullptr);
    Running running;
    EXPECT_EQ(posix_spawn(&running.pid, args[0], &actions, nullptr, args.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    running.output.reset(fdopen(ends[0], "r"));
    return running;
}

std::string NextLine(Running& running) {
    char line[512] = {};
    return std::fgets(line, sizeof line, running.output.get()) ? std::string(line) : std::string();
}

int Wait(Running& running) {
    int status = 0;
    waitpid(running.pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Segments already in the cache folder are served as they are, without ffmpeg.
void FillCache(const testing::TempFolder& cache) {
    for (int i = 0; i < 3; ++i) {
        cache.Write("segment" + std::to_string(i) + ".flv", demo::SyntheticFlv(5, i));
    }
    for (int i = 0; i < demo::kSampleClipSegments; ++i) {
        cache.Write("dusk" + std::to_string(i) + ".flv", demo::SyntheticFlv(5, 10 + i));
    }
}

// The address the site's first line names ("http://127.0.0.1:PORT/"); empty when the line is another.
std::string ServedAddress(const std::string& first) {
    if (first.rfind("quorbel-demo-site: serving http://127.0.0.1:", 0) != 0) {
        return {};
    }
    const size_t from = first.find("http://");
    return first.substr(from, first.find(' ', from) - from);
}

TEST(DemoSiteProgram, ServesOnTheChosenPortUntilStopped) {
    testing::TempFolder cache;
    FillCache(cache);
    Running site = Start({"--port", "0", "--cache", cache.Path()});
    const std::string first = NextLine(site);
    const std::string url = ServedAddress(first);
    ASSERT_FALSE(url.empty()) << first;
    EXPECT_NE(first.find("(segments made with ffmpeg)"), std::string::npos) << first;

    HttpSession session(TransferTimeouts{});
    std::unique_ptr<HttpResponse> index = session.Open(url, CachePolicy::Reload);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->StatusCode(), 200);
    std::unique_ptr<HttpResponse> segment = session.Open(url + "flv/1001/2.flv", CachePolicy::Reload);
    ASSERT_TRUE(segment);
    std::string body(1 << 16, '\0');
    body.resize(segment->ReadBlock(body.data(), body.size()));
    EXPECT_TRUE(body == demo::SyntheticFlv(5, 12)) << "the sample clip's third segment from the cache";

    kill(site.pid, SIGTERM);
    EXPECT_NE(NextLine(site).find("port"), std::string::npos);
    EXPECT_EQ(NextLine(site), "quorbel-demo-site: stopped\n");
    EXPECT_EQ(Wait(site), 0);
}

// The number of descriptors the process holds open.
size_t OpenDescriptors(pid_t pid) {
    std::error_code error;
    const std::filesystem::directory_iterator entries("/proc/" + std::to_string(pid) + "/fd", error);
    return error ? 0 : static_cast<size_t>(std::distance(entries, std::filesystem::directory_iterator()));
}

// Clients that open connections and send nothing until the site has no descriptor left to give them (as 1 064 of
// them do at the usual limit of 1 024): once they go, the site answers again.
TEST(DemoSiteProgram, AnswersAgainAfterRunningOutOfDescriptors) {
    testing::TempFolder cache;
    FillCache(cache);
    Running site = Start({"--port", "0", "--cache", cache.Path()});
    const std::string url = ServedAddress(NextLine(site));
    ASSERT_FALSE(url.empty());
    const uint16_t port = static_cast<uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
    // Room for some 32 connections besides what the site holds already.
    const rlim_t few = OpenDescriptors(site.pid) + 32;
    const rlimit limit{few, few};
    ASSERT_EQ(::prlimit(site.pid, RLIMIT_NOFILE, &limit, nullptr), 0);

    std::vector<int> idle;
    for (rlim_t i = 0; i < few + 8; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        idle.push_back(fd);
    }
    // The site takes connections until it has (about) no descriptor left.
    const size_t nearlyAll = few - 8;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (OpenDescriptors(site.pid) < nearlyAll && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GE(OpenDescriptors(site.pid), nearlyAll);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (const int fd : idle) {
        ::close(fd);
    }

    HttpSession session(TransferTimeouts{5000, 10000, 10000});
    std::unique_ptr<HttpResponse> index = session.Open(url, CachePolicy::Reload);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->StatusCode(), 200);

    kill(site.pid, SIGTERM);
    EXPECT_NE(NextLine(site).find("port"), std::string::npos);
    EXPECT_EQ(NextLine(site), "quorbel-demo-site: stopped\n");
    EXPECT_EQ(Wait(site), 0);
}

// The whole body at the address, and its status.
std::pair<int, std::string> Fetch(const std::string& url) {
    HttpSession session(TransferTimeouts{});
    std::unique_ptr<HttpResponse> response = session.Open(url, CachePolicy::Reload);
    if (!response) {
        return {0, ""};
    }
    std::string body;
    char block[4096];
    while (const size_t n = response->ReadBlock(block, sizeof block)) {
        body.append(block, n);
    }
    return {response->StatusCode(), body};
}

// A folder holding an `ffmpeg` that runs the script instead.
class FakeFfmpeg {
  public:
    explicit FakeFfmpeg(const std::string& script) {
        const std::string path = folder_.Write("ffmpeg", "#!/bin/sh\n" + script);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    // The site started with it first on its PATH.
    Running Start(const std::vector<std::string>& arguments) const {
        const char* path = std::getenv("PATH");
        const testing::ScopedEnv first("PATH", folder_.Path() + ":" + (path ? path : "/usr/bin:/bin"));
        return quorbel::Start(arguments);
    }
    std::string File(const std::string& name) const { return folder_.File(name); }

  private:
    testing::TempFolder folder_;
};

bool Exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

bool IsEmptyFolder(const std::string& folder) {
    std::error_code error;
    return std::filesystem::is_empty(folder, error) && !error;
}

// On a fresh cache the site serves its pages at once while the video is made, and a request for the sample's
// play-info waits for the video instead of failing. Here ffmpeg takes a moment and fails, so the built-in segments
// take its place.
TEST(DemoSiteProgram, ServesAtOnceWhileTheVideoIsMade) {
    testing::TempFolder cache;
    const FakeFfmpeg ffmpeg("sleep 1; exit 1\n");
    Running site = ffmpeg.Start({"--port", "0", "--cache", cache.Path()});
    const std::string first = NextLine(site);
    const std::string url = ServedAddress(first);
    ASSERT_FALSE(url.empty()) << first;
    EXPECT_NE(first.find("(making the video segments meanwhile)"), std::string::npos) << first;
    EXPECT_EQ(NextLine(site).rfind("port ", 0), 0u);

    const auto [indexStatus, index] = Fetch(url);
    EXPECT_EQ(indexStatus, 200);
    EXPECT_NE(index.find("演示视频正在本机生成"), std::string::npos) << index;
    const auto [playInfoStatus, playInfo] = Fetch(url + "v_play.php?vid=1001");
    EXPECT_EQ(playInfoStatus, 200);
    EXPECT_NE(playInfo.find("/flv/1001/3.flv"), std::string::npos) << playInfo;
    const auto [segmentStatus, segment] = Fetch(url + "flv/1001/0.flv");
    EXPECT_EQ(segmentStatus, 200);
    EXPECT_EQ(segment.rfind("FLV", 0), 0u);
    EXPECT_EQ(Fetch(url).second.find("演示视频正在本机生成"), std::string::npos);
    EXPECT_NE(NextLine(site).find("the video segments are ready (made with built-in in "), std::string::npos);

    kill(site.pid, SIGTERM);
    EXPECT_EQ(NextLine(site), "quorbel-demo-site: stopped\n");
    EXPECT_EQ(Wait(site), 0);
    EXPECT_TRUE(IsEmptyFolder(cache.Path())) << "nothing half made stays in the cache";
}

// Stopped while ffmpeg runs, the site ends it and what it started (which would hold its output open for ten
// minutes) at once, and leaves nothing in the cache.
TEST(DemoSiteProgram, StopEndsTheVideoInTheMaking) {
    testing::TempFolder cache;
    const FakeFfmpeg ffmpeg("touch \"$(dirname \"$0\")/started\"; sleep 600\n");
    Running site = ffmpeg.Start({"--port", "0", "--cache", cache.Path()});
    ASSERT_FALSE(ServedAddress(NextLine(site)).empty());
    EXPECT_EQ(NextLine(site).rfind("port ", 0), 0u);
    for (int i = 0; i < 500 && !Exists(ffmpeg.File("started")); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(Exists(ffmpeg.File("started")));

    kill(site.pid, SIGTERM);
    EXPECT_EQ(NextLine(site), "quorbel-demo-site: stopped\n");
    EXPECT_EQ(Wait(site), 0);
    EXPECT_TRUE(IsEmptyFolder(cache.Path()));
}

TEST(DemoSiteProgram, RefusesBadArguments) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--port", "70000"}, {"--port"}, {"--colour"}}) {
        Running site = Start(arguments);
        EXPECT_NE(NextLine(site).find("bad argument"), std::string::npos);
        EXPECT_EQ(Wait(site), 2);
    }
    Running help = Start({"--help"});
    EXPECT_EQ(NextLine(help).rfind("Usage: quorbel-demo-site", 0), 0u);
    EXPECT_EQ(Wait(help), 0);
}

}  // namespace
}  // namespace quorbel
