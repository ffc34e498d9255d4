// SPDX-License-Identifier: GPL-3.0-or-later
// quorbel-demo-site: a stand-in for the video site on this computer's loopback address, so that the whole road
// from a page address to a saved comment file and video can be tried without the real site.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "build_config.h"
#include "demo/background_video.h"
#include "demo/demo_content.h"
#include "demo/demo_media.h"
#include "demo/http_server.h"
#include "platform/paths.h"
#include "platform/program_version.h"

namespace {

constexpr char kUsage[] =
    "Usage: quorbel-demo-site [--port N] [--cache DIR] [--rate KB/S] [--no-ranges] [--large-page MIB]\n"
    "Serves the demo video site on http://127.0.0.1:N/ (loopback only) until it is interrupted.\n"
    "  --port N     port to listen on (default 8790; 0 picks a free one, which is printed)\n"
    "  --cache DIR  folder for the video segments made with ffmpeg (default ~/.cache/quorbel-demo-site)\n"
    "  --rate KB/S  send at most KB/S kilobytes (1024 bytes) a second on each connection, as a real network\n"
    "               would (default: no limit)\n"
    "  --no-ranges  send every segment whole, ignoring Range requests, as a server that cannot resume does\n"
    "  --large-page MIB  also serve /v/av1009/, a video of four segments of MIB mebibytes in all, and\n"
    "               /v/av1010/, its first segment alone\n"
    "  --help       show this text\n"
    "  --version    show the version\n"
    "The index page / links every video page; the sample page is " QUORBEL_SAMPLE_PAGE "\n";

// XDG_CACHE_HOME comes first, then HOME with .cache appended, then the temporary folder. A
// variable that is set but empty counts as unset.
std::string DefaultCacheFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && *cache) {
        return quorbel::JoinPath(cache, "quorbel-demo-site");
    }
    const char* home = std::getenv("HOME");
    if (home && *home) {
        return quorbel::JoinPath(home, ".cache/quorbel-demo-site");
    }
    return quorbel::JoinPath(quorbel::TempFolder(), "quorbel-demo-site");
}

// Accepts a plain decimal count of kilobytes from 1 to 2^30 and stores bytes, so "64" becomes
// 65536. The leading '-' check is needed because strtoull would otherwise turn "-1" into a huge
// positive value.
bool ParseRate(const char* text, uint64_t& rate) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0' || text[0] == '-' || value == 0 || value > (1ull << 30)) {
        return false;
    }
    rate = value * 1024;
    return true;
}

// Port 0 passes on purpose: the server then binds a free port, which it reports through Port().
bool ParsePort(const char* text, uint16_t& port) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 65535) {
        return false;
    }
    port = static_cast<uint16_t>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // A rate of 0 means no limit; it is passed as is to SetRateLimit.
    uint16_t port = 8790;
    uint64_t rate = 0;
    quorbel::demo::SiteOptions options;
    std::string cacheFolder = DefaultCacheFolder();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            quorbel::PrintProgramVersion("quorbel-demo-site");
            return 0;
        }
        // When an option's value is missing or fails to parse, the chain falls through to the
        // final else, so the option itself is reported as a bad argument with exit status 2.
        if (arg == "--port" && i + 1 < argc && ParsePort(argv[i + 1], port)) {
            ++i;
        } else if (arg == "--rate" && i + 1 < argc && ParseRate(argv[i + 1], rate)) {
            ++i;
        } else if (arg == "--no-ranges") {
            options.ranges = false;
        } else if (arg == "--large-page" && i + 1 < argc && ParseRate(argv[i + 1], options.largePageMib)) {
            options.largePageMib /= 1024;
            ++i;
        } else if (arg == "--cache" && i + 1 < argc) {
            cacheFolder = argv[++i];
        } else {
            std::fprintf(stderr, "quorbel-demo-site: bad argument %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }

    // The server's threads inherit the blocked signals, so only the wait below receives them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGHUP);
    // The mask must be set before the server is constructed, since its accept thread starts inside
    // the constructor.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    // With SIGPIPE ignored, a write to a connection the client has closed returns an error instead
    // of ending the process.
    signal(SIGPIPE, SIG_IGN);

    try {
        // Throws when the socket cannot be opened or bound; the catch below turns that into exit
        // status 1.
        quorbel::demo::HttpServer server(port);
        server.SetRateLimit(rate);
        // Made before the server stops, gone before: a request waiting for the video ends when the video is
        // abandoned.
        auto video = std::make_unique<quorbel::demo::BackgroundVideo>(cacheFolder);
        quorbel::demo::InstallDemoSite(server, video->Segments(), video->Clip(), options);
        // The pages are served from now on; the video segments that the cache lacks are made meanwhile.
        std::printf("quorbel-demo-site: serving %s (%s)\n", server.Url("/").c_str(),
                    video->Ready() ? "segments made with ffmpeg" : "making the video segments meanwhile");
        // The port is printed on a line of its own. It differs from the requested port when 0 was
        // given.
        std::printf("port %u\n", static_cast<unsigned>(server.Port()));
        std::fflush(stdout);
        // The callback runs once the segments exist and reports which tool made them and how long
        // it took. The flush matters when stdout is a pipe.
        video->Start([](const std::string& madeWith, std::chrono::milliseconds took) {
            std::printf("quorbel-demo-site: the video segments are ready (made with %s in %.1f s)\n", madeWith.c_str(),
                        static_cast<double>(took.count()) / 1000);
            std::fflush(stdout);
        });
        int received = 0;
        // This blocks until SIGINT, SIGTERM or SIGHUP arrives; which one arrived is not used.
        sigwait(&stop, &received);
        video.reset();
        std::printf("quorbel-demo-site: stopped\n");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quorbel-demo-site: %s\n", error.what());
        return 1;
    }
    return 0;
}
