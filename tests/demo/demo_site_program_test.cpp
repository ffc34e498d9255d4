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
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "demo/demo_media.h"
#include "net/http_transfer.h"
#include "tests/support/flv_test_files.h"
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
        cache.Write("scene" + std::to_string(i) + ".flv", demo::SyntheticFlv(5, 10 + i));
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
