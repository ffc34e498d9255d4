// SPDX-License-Identifier: GPL-3.0-or-later
#include "demo/demo_media.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace quorbel::demo {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kBlockWidth = 32;
constexpr int kBlockHeight = 16;
constexpr int kFrameMs = 100;
constexpr double kSegmentSeconds = 4;

void PutBig(std::string& out, uint32_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
        out += static_cast<char>(value >> shift);
    }
}

void PutLittle16(std::string& out, uint16_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

// A zlib stream of one stored (uncompressed) deflate block.
std::string StoredZlib(const std::string& data) {
    std::string out = "\x78\x01";
    out += '\x01';  // final block, stored
    PutLittle16(out, static_cast<uint16_t>(data.size()));
    PutLittle16(out, static_cast<uint16_t>(~data.size()));
    out += data;
    uint32_t a = 1, b = 0;
    for (unsigned char c : data) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    PutBig(out, b << 16 | a, 4);
    return out;
}

std::string Tag(uint8_t type, uint32_t timestamp, const std::string& body) {
    std::string out;
    out += static_cast<char>(type);
    PutBig(out, static_cast<uint32_t>(body.size()), 3);
    PutBig(out, timestamp & 0xFFFFFF, 3);
    out += static_cast<char>(timestamp >> 24);
    PutBig(out, 0, 3);
    out += body;
    PutBig(out, static_cast<uint32_t>(11 + body.size()), 4);
    return out;
}

// One key frame of the screen-video codec: the image in blocks from the bottom left, each block's rows bottom up,
// pixels as blue, green, red.
std::string ScreenVideoFrame(int frame, int seed) {
    std::string body;
    body += '\x13';  // key frame, screen video
    PutBig(body, (kBlockWidth / 16 - 1) << 12 | kWidth, 2);
    PutBig(body, (kBlockHeight / 16 - 1) << 12 | kHeight, 2);
    for (int top = kHeight; top > 0; top -= kBlockHeight) {
        for (int left = 0; left < kWidth; left += kBlockWidth) {
            std::string pixels;
            for (int y = top - 1; y >= top - kBlockHeight; --y) {
                for (int x = left; x < left + kBlockWidth; ++x) {
                    // A bar that moves across a background whose colour depends on the segment.
                    const bool bar = (x + frame * 2) % kWidth < 8;
                    pixels += static_cast<char>(bar ? 255 : (seed * 70 + y * 3) & 0xFF);
                    pixels += static_cast<char>(bar ? 255 : (seed * 40 + x * 2) & 0xFF);
                    pixels += static_cast<char>(bar ? 255 : (frame * 6) & 0xFF);
                }
            }
            const std::string block = StoredZlib(pixels);
            PutBig(body, static_cast<uint32_t>(block.size()), 2);
            body += block;
        }
    }
    return body;
}

// The file bytes, empty when it cannot be read.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool MakeWithFfmpeg(const std::string& path, int index) {
    const std::string seconds = std::to_string(kSegmentSeconds);
    const char* patterns[] = {"testsrc", "smptebars", "rgbtestsrc"};
    const std::string partial = path + ".part";
    const bool made = RunQuietly({"ffmpeg",
                                  "-nostdin",
                                  "-v",
                                  "error",
                                  "-y",
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  std::string(patterns[index % 3]) + "=size=320x240:rate=25:duration=" + seconds,
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  "sine=frequency=" + std::to_string(330 + 110 * index) + ":duration=" + seconds,
                                  "-c:v",
                                  "libx264",
                                  "-preset",
                                  "veryfast",
                                  "-pix_fmt",
                                  "yuv420p",
                                  "-g",
                                  "25",
                                  "-c:a",
                                  "aac",
                                  "-f",
                                  "flv",
                                  partial}) ||
                      RunQuietly({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                  std::string(patterns[index % 3]) + "=size=320x240:rate=25:duration=" + seconds,
                                  "-c:v", "flv1", "-an", "-f", "flv", partial});
    // Renamed only when whole, so an interrupted start never leaves a broken segment in the cache.
    return made && std::rename(partial.c_str(), path.c_str()) == 0;
}

std::string SampleSegmentPath(const std::string& cacheFolder, int index) {
    // Named after the clip's look, so that a cache made with an older clip is not served in its place.
    return cacheFolder + "/scene" + std::to_string(index) + ".flv";
}

// One run makes the whole clip, so that the picture and the sound run on across the cuts; a key frame starts each
// segment, as it does on the site.
bool MakeSampleClipWithFfmpeg(const std::string& cacheFolder) {
    const int segmentSeconds = kSampleClipSeconds / kSampleClipSegments;
    const std::string seconds = std::to_string(kSampleClipSeconds);
    const std::string partial = cacheFolder + "/scene%d.flv.part";
    if (!RunQuietly({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                     // A slow sky of colour with cells drifting over it: a picture that moves as a film's does.
                     "gradients=size=640x360:rate=25:speed=0.01:nb_colors=3:c0=0x101848:c1=0x3050a0:c2=0xe08040:"
                     "x0=0:y0=0:x1=0:y1=360:duration=" +
                         seconds +
                         ",format=yuv420p[sky];"
                         "life=size=160x90:rate=25:mold=10:life_color=0xffffff:death_color=0x000000:"
                         "mold_color=0x000000:ratio=0.12,scale=640x360:flags=neighbor,format=yuv420p[cells];"
                         "[sky][cells]blend=all_mode=screen:all_opacity=0.25:shortest=1",
                     "-f", "lavfi", "-i",
                     // A soft chord that breathes, in place of a test tone.
                     "aevalsrc=0.12*sin(2*PI*220*t)+0.08*sin(2*PI*277.2*t)+"
                     "0.08*sin(2*PI*329.6*t)*(0.7+0.3*sin(2*PI*0.5*t)):s=44100:d=" +
                         seconds,
                     "-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset", "superfast", "-pix_fmt", "yuv420p",
                     "-g", "50", "-force_key_frames", "expr:gte(t,n_forced*" + std::to_string(segmentSeconds) + ")",
                     "-c:a", "aac", "-b:a", "96k", "-f", "segment", "-segment_time", std::to_string(segmentSeconds),
                     "-segment_format", "flv", "-reset_timestamps", "1", partial})) {
        return false;
    }
    // Renamed only when every segment is whole, so an interrupted start never leaves a broken clip in the cache.
    for (int i = 0; i < kSampleClipSegments; ++i) {
        const std::string path = SampleSegmentPath(cacheFolder, i);
        if (std::rename((path + ".part").c_str(), path.c_str()) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<std::string> SampleClipSegments(const std::string& cacheFolder, std::string& madeWith) {
    std::error_code error;
    std::filesystem::create_directories(cacheFolder, error);
    auto readAll = [&] {
        std::vector<std::string> segments;
        for (int i = 0; i < kSampleClipSegments; ++i) {
            std::string bytes = ReadWhole(SampleSegmentPath(cacheFolder, i));
            if (bytes.size() < 13) {
                return std::vector<std::string>{};
            }
            segments.push_back(std::move(bytes));
        }
        return segments;
    };
    std::vector<std::string> segments = readAll();
    if (segments.empty() && MakeSampleClipWithFfmpeg(cacheFolder)) {
        segments = readAll();
    }
    if (!segments.empty()) {
        madeWith = "ffmpeg";
        return segments;
    }
    const int frames = kSampleClipSeconds / kSampleClipSegments * 1000 / kFrameMs;
    for (int i = 0; i < kSampleClipSegments; ++i) {
        segments.push_back(SyntheticFlv(frames, i));
    }
    madeWith = "built-in";
    return segments;
}

std::string SyntheticFlv(int frames, int seed) {
    std::string out = "FLV\x01\x01";
    PutBig(out, 9, 4);
    PutBig(out, 0, 4);
    for (int frame = 0; frame < frames; ++frame) {
        out += Tag(9, static_cast<uint32_t>(frame * kFrameMs), ScreenVideoFrame(frame, seed));
    }
    return out;
}

std::vector<std::string> DemoSegments(const std::string& cacheFolder, std::string& madeWith) {
    std::vector<std::string> segments;
    std::error_code error;
    std::filesystem::create_directories(cacheFolder, error);
    for (int i = 0; i < 3; ++i) {
        const std::string path = cacheFolder + "/segment" + std::to_string(i) + ".flv";
        std::string bytes = ReadWhole(path);
        if (bytes.size() < 13 && MakeWithFfmpeg(path, i)) {
            bytes = ReadWhole(path);
        }
        if (bytes.size() < 13) {
            break;
        }
        segments.push_back(std::move(bytes));
    }
    if (segments.size() == 3) {
        madeWith = "ffmpeg";
        return segments;
    }
    segments.clear();
    for (int i = 0; i < 3; ++i) {
        segments.push_back(SyntheticFlv(static_cast<int>(kSegmentSeconds * 1000 / kFrameMs), i));
    }
    madeWith = "built-in";
    return segments;
}

int RunProgram(const std::vector<std::string>& argv, std::string* output) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    std::string collected;
    char chunk[4096];
    for (ssize_t got; (got = read(pipeEnds[0], chunk, sizeof chunk)) > 0;) {
        collected.append(chunk, static_cast<size_t>(got));
    }
    close(pipeEnds[0]);
    if (output) {
        *output = std::move(collected);
    }
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    if (waitpid(child, &status, 0) < 0 || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

bool RunQuietly(const std::vector<std::string>& argv) {
    return RunProgram(argv) == 0;
}

}  // namespace quorbel::demo
