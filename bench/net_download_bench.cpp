// SPDX-License-Identifier: GPL-3.0-or-later
// Download of one 256 MB body from a loopback server through the pull reader (1024-byte blocks into a binary file
// on /dev/null, as the segment download reads), against `curl -s -o /dev/null` on the same address in the same run.
#include <sys/resource.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demo/http_server.h"
#include "net/http_transfer.h"
#include "net/http_transfer_rules.h"
#include "platform/local_file.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Only the calling thread's user and system time is counted, so work on other threads is left out.
double ThreadCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// This covers children that have ended and been waited for. The difference around system()
// therefore includes both curl and the shell that started it.
double ChildrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Both totals add up across rounds and are divided by the round count when printed.
double oursCpu = 0;
double curlCpu = 0;

double PullReader(const std::string& url, uint64_t expected) {
    const auto start = Clock::now();
    const double cpuStart = ThreadCpuSeconds();
    quorbel::HttpSession session({30000, 600000});
    auto response = session.Open(url, quorbel::CachePolicy::Reload);
    auto sink = quorbel::LocalFile::Create("/dev/null", quorbel::FileMode::Binary);
    if (!response || !sink) {
        std::fprintf(stderr, "cannot open %s\n", url.c_str());
        std::exit(1);
    }
    char block[1024];
    uint64_t total = 0;
    // Reading stops when ReadBlock returns 0.
    while (const size_t got = response->ReadBlock(block, sizeof block)) {
        sink->Write(std::string_view(block, got));
        total += got;
    }
    sink->Close();
    oursCpu += ThreadCpuSeconds() - cpuStart;
    // A short or overlong body exits instead of being reported as a timing.
    if (total != expected) {
        std::fprintf(stderr, "got %llu bytes, expected %llu\n", static_cast<unsigned long long>(total),
                     static_cast<unsigned long long>(expected));
        std::exit(1);
    }
    return Seconds(start);
}

double CurlProgram(const std::string& url) {
    const auto start = Clock::now();
    const double cpuStart = ChildrenCpuSeconds();
    // The URL is single-quoted for the shell that std::system runs.
    const std::string command = "curl -s -o /dev/null '" + url + "'";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "curl failed\n");
        std::exit(1);
    }
    curlCpu += ChildrenCpuSeconds() - cpuStart;
    return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const uint64_t size = megabytes * 1024 * 1024;

    std::vector<char> pattern(1024 * 1024);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<char>(i * 131 % 251);
    quorbel::demo::HttpServer server;
    quorbel::demo::HttpResponse body;
    body.bodySize = size;
    // The generator fills n bytes from offset, wrapping through the pattern. For example, offset
    // 1048570 with n 10 copies the last 6 pattern bytes, then 4 from its start.
    body.generator = [&pattern](uint64_t offset, char* buf, size_t n) {
        while (n > 0) {
            const size_t at = offset % pattern.size();
            const size_t take = std::min(n, pattern.size() - at);
            std::memcpy(buf, pattern.data() + at, take);
            buf += take;
            offset += take;
            n -= take;
        }
    };
    server.Serve("/segment.flv", body);
    const std::string url = server.Url("/segment.flv");

    // The machine is shared: each round times both right after each other, and the median of the rounds' ratios
    // is the figure that load disturbs least.
    double bestCurl = 1e9;
    double bestOurs = 1e9;
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        // curl runs first, then the pull reader, so both see the same load in each round.
        const double curl = CurlProgram(url);
        const double ours = PullReader(url, size);
        bestCurl = std::min(bestCurl, curl);
        bestOurs = std::min(bestOurs, ours);
        // This is curl's time over ours, which equals our throughput over curl's. Above 1 means
        // the pull reader was faster.
        ratios.push_back(curl / ours);
    }
    std::sort(ratios.begin(), ratios.end());
    const double mb = static_cast<double>(size) / (1024.0 * 1024.0);
    std::printf("body %llu MB, %d rounds\n", static_cast<unsigned long long>(megabytes), rounds);
    std::printf("curl -s -o /dev/null : %8.1f MB/s (best)\n", mb / bestCurl);
    std::printf("pull reader (1 KiB)  : %8.1f MB/s (best)\n", mb / bestOurs);
    std::printf("ratio of the bests   : %8.0f %%\n", 100.0 * bestCurl / bestOurs);
    // After sorting, index size/2 is the middle round for an odd count, for example index 2 of 5,
    // and the upper middle for an even count.
    std::printf("median round ratio   : %8.0f %%\n", 100.0 * ratios[ratios.size() / 2]);
    // CPU time of the receiving side alone (the curl process; the reading thread), which load hardly disturbs.
    std::printf("receiver CPU per run : curl %.3f s, pull reader %.3f s\n", curlCpu / rounds, oursCpu / rounds);
    return 0;
}
