// SPDX-License-Identifier: GPL-3.0-or-later
// Remux of a large FLV (H.264 and AAC) into MP4 with the index in front, as the download does after the join,
// against `ffmpeg -c copy -movflags +faststart` of the same file, in the same run. The FLV is a short clip made with
// ffmpeg and repeated by stream copy until it reaches the size asked for (256 MB by default).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "components/video_remux.h"
#include "demo/demo_media.h"
#include "platform/paths.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs the program with its output discarded; ends the benchmark when it fails.
void Run(const std::vector<std::string>& argv) {
    if (!quorbel::demo::RunQuietly(argv)) {
        std::fprintf(stderr, "%s failed\n", argv[0].c_str());
        std::exit(1);
    }
}

uint64_t FileSize(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

// Each timed run starts alike: no old output and no dirty pages of an earlier run still being written back.
void Settle(const std::string& output) {
    std::remove(output.c_str());
    sync();
}

double RemuxWithLibrary(const std::string& source, const std::string& output) {
    Settle(output);
    const auto start = Clock::now();
    quorbel::RemuxRequest request;
    request.source = source;
    request.target = output;
    request.container = quorbel::RemuxContainer::Mp4;
    if (const quorbel::Outcome remuxed = quorbel::RemuxVideo(request); !remuxed) {
        const std::string& error = remuxed.Message();
        std::fprintf(stderr, "remux failed: %s\n", error.c_str());
        std::exit(1);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double RemuxWithFfmpeg(const std::string& source, const std::string& output) {
    Settle(output);
    const auto start = Clock::now();
    Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", source, "-c", "copy", "-movflags", "+faststart", output});
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::string folder = quorbel::JoinPath(quorbel::TempFolder(), "quorbel-remux-bench");
    mkdir(folder.c_str(), 0700);
    const std::string clip = folder + "/clip.flv";
    const std::string source = folder + "/source.flv";
    // 20 s of 1280x720 at about 8 Mbit/s: some 20 MB, repeated until the source has the size asked for.
    Run({"ffmpeg",
         "-nostdin",
         "-v",
         "error",
         "-y",
         "-f",
         "lavfi",
         "-i",
         "testsrc2=size=1280x720:rate=25:duration=20",
         "-f",
         "lavfi",
         "-i",
         "sine=frequency=440:duration=20",
         "-map",
         "0:v",
         "-map",
         "1:a",
         "-c:v",
         "libx264",
         "-preset",
         "ultrafast",
         "-b:v",
         "8M",
         "-pix_fmt",
         "yuv420p",
         "-g",
         "50",
         "-c:a",
         "aac",
         "-f",
         "flv",
         clip});
    const uint64_t loops = std::max<uint64_t>(1, (megabytes << 20) / std::max<uint64_t>(FileSize(clip), 1));
    Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-stream_loop", std::to_string(loops - 1), "-i", clip, "-c", "copy",
         "-f", "flv", source});
    const std::string ours = folder + "/ours.mp4";
    const std::string theirs = folder + "/ffmpeg.mp4";
    // One untimed round of each, so both read from the page cache.
    RemuxWithLibrary(source, ours);
    RemuxWithFfmpeg(source, theirs);
    double bestOurs = 1e9, bestFfmpeg = 1e9;
    for (int round = 0; round < rounds; ++round) {
        bestOurs = std::min(bestOurs, RemuxWithLibrary(source, ours));
        bestFfmpeg = std::min(bestFfmpeg, RemuxWithFfmpeg(source, theirs));
    }
    const double mb = static_cast<double>(FileSize(source)) / (1 << 20);
    const double ratio = bestOurs / bestFfmpeg;
    std::printf("remux of a %.0f MB FLV (H.264, AAC) into MP4 with +faststart, best of %d rounds\n", mb, rounds);
    std::printf("  RemuxVideo (with its check): %.3f s, %.0f MB/s, output %.0f MB\n", bestOurs, mb / bestOurs,
                static_cast<double>(FileSize(ours)) / (1 << 20));
    std::printf("  ffmpeg -c copy:              %.3f s, %.0f MB/s, output %.0f MB\n", bestFfmpeg, mb / bestFfmpeg,
                static_cast<double>(FileSize(theirs)) / (1 << 20));
    std::printf("  time ratio %.2f (at most 1.20 wanted): %s\n", ratio, ratio <= 1.2 ? "ok" : "TOO SLOW");
    for (const std::string& path : {clip, source, ours, theirs}) {
        std::remove(path.c_str());
    }
    rmdir(folder.c_str());
    return ratio <= 1.2 ? 0 : 1;
}
