// Download of one 256 MB body from a loopback server through the pull reader (1024-byte blocks into a binary file
// on /dev/null, as the segment download reads), against `curl -s -o /dev/null` on the same address in the same run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demo/http_server.h"
#include "net/http_transfer.h"
#include "net/http_transfer_rules.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double PullReader(const std::string& url, uint64_t expected) {
    const auto start = Clock::now();
    quorbel::HttpSession session({30000, 600000});
    auto response = session.Open(url, quorbel::CachePolicy::Reload);
    auto sink = quorbel::LocalFile::Create("/dev/null", quorbel::FileMode::Binary);
    if (!response || !sink) {
        std::fprintf(stderr, "cannot open %s\n", url.c_str());
        std::exit(1);
    }
    char block[1024];
    uint64_t total = 0;
    while (const size_t got = response->ReadBlock(block, sizeof block)) {
        sink->Write(std::string_view(block, got));
        total += got;
    }
    sink->Close();
    if (total != expected) {
        std::fprintf(stderr, "got %llu bytes, expected %llu\n", static_cast<unsigned long long>(total),
                     static_cast<unsigned long long>(expected));
        std::exit(1);
    }
    return Seconds(start);
}

double CurlProgram(const std::string& url) {
    const auto start = Clock::now();
    const std::string command = "curl -s -o /dev/null '" + url + "'";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "curl failed\n");
        std::exit(1);
    }
    return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const uint64_t size = megabytes * 1024 * 1024;

    std::vector<char> pattern(1024 * 1024);
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>(i * 131 % 251);
    quorbel::demo::HttpServer server;
    quorbel::demo::HttpResponse body;
    body.bodySize = size;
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

    double bestCurl = 1e9;
    double bestOurs = 1e9;
    for (int round = 0; round < rounds; ++round) {
        bestCurl = std::min(bestCurl, CurlProgram(url));
        bestOurs = std::min(bestOurs, PullReader(url, size));
    }
    const double mb = static_cast<double>(size) / (1024.0 * 1024.0);
    std::printf("body %llu MB, best of %d\n", static_cast<unsigned long long>(megabytes), rounds);
    std::printf("curl -s -o /dev/null : %8.1f MB/s\n", mb / bestCurl);
    std::printf("pull reader (1 KiB)  : %8.1f MB/s\n", mb / bestOurs);
    std::printf("ratio                : %8.0f %%\n", 100.0 * bestCurl / bestOurs);
    return 0;
}
