// SPDX-License-Identifier: GPL-3.0-or-later
#include "demo/demo_media.h"

#include <fcntl.h>
#include <signal.h>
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

// A folder of this run's own inside the cache, for files that ffmpeg is still writing: two sites started on one cache
// never write into each other's, and a file reaches the cache (renamed) only when whole.
class MakingFolder {
  public:
    explicit MakingFolder(const std::string& cacheFolder) {
        std::string name = cacheFolder + "/making-XXXXXX";
        if (mkdtemp(name.data())) {
            path_ = std::move(name);
        }
    }
    ~MakingFolder() {
        std::error_code error;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, error);
        }
    }
    MakingFolder(const MakingFolder&) = delete;
    MakingFolder& operator=(const MakingFolder&) = delete;

    bool Made() const { return !path_.empty(); }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Removes what a site killed while making its segments left behind (a run takes seconds; a day is long past it),
// and the files of the clip's former look, which no site serves any longer.
void RemoveLeftovers(const std::string& cacheFolder) {
    std::error_code error;
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    for (const auto& entry : std::filesystem::directory_iterator(cacheFolder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("making-") && entry.is_directory(error) && entry.last_write_time(error) < old) {
            std::filesystem::remove_all(entry.path(), error);
        }
        if (name.starts_with("scene") && (name.ends_with(".flv") || name.ends_with(".flv.part"))) {
            std::filesystem::remove(entry.path(), error);
        }
    }
}

std::string DemoSegmentPath(const std::string& cacheFolder, int index) {
    return cacheFolder + "/segment" + std::to_string(index) + ".flv";
}

// The three short segments in one run, a test picture and a tone each.
bool MakeDemoSegmentsWithFfmpeg(const std::string& cacheFolder, ProgramStop* stop) {
    const MakingFolder making(cacheFolder);
    if (!making.Made()) {
        return false;
    }
    const std::string seconds = std::to_string(kDemoSegmentSeconds);
    const char* patterns[] = {"testsrc", "smptebars", "rgbtestsrc"};
    for (const bool withSound : {true, false}) {
        std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
        for (int i = 0; i < 3; ++i) {
            argv.insert(argv.end(),
                        {"-f", "lavfi", "-i", std::string(patterns[i]) + "=size=320x240:rate=25:duration=" + seconds});
            if (withSound) {
                argv.insert(argv.end(), {"-f", "lavfi", "-i",
                                         "sine=frequency=" + std::to_string(330 + 110 * i) + ":duration=" + seconds});
            }
        }
        for (int i = 0; i < 3; ++i) {
            const int inputs = withSound ? 2 : 1;
            argv.insert(argv.end(), {"-map", std::to_string(i * inputs) + ":v"});
            if (withSound) {
                argv.insert(argv.end(), {"-map", std::to_string(i * inputs + 1) + ":a", "-c:v", "libx264", "-preset",
                                         "veryfast", "-pix_fmt", "yuv420p", "-g", "25", "-c:a", "aac"});
            } else {
                // Without libx264 or the AAC encoder: the FLV's own video codec.
                argv.insert(argv.end(), {"-c:v", "flv1"});
            }
            argv.insert(argv.end(), {"-f", "flv", making.File("segment" + std::to_string(i) + ".flv")});
        }
        if (RunProgram(argv, nullptr, stop) == 0) {
            for (int i = 0; i < 3; ++i) {
                const std::string made = making.File("segment" + std::to_string(i) + ".flv");
                if (std::rename(made.c_str(), DemoSegmentPath(cacheFolder, i).c_str()) != 0) {
                    return false;
                }
            }
            return true;
        }
        if (stop && stop->Stopped()) {
            return false;
        }
    }
    return false;
}

// A slow sky of colour with cells drifting over it: a picture that moves as a film's does. Drawn at a quarter of the
// width and height and scaled up, which makes the picture a tenth as dear as drawing it whole (the cells were that
// coarse anyway).
std::string SampleClipPicture(const std::string& seconds) {
    return "gradients=size=160x90:rate=25:speed=0.01:nb_colors=3:c0=0x101848:c1=0x3050a0:c2=0xe08040:"
           "x0=0:y0=0:x1=0:y1=90:duration=" +
           seconds +
           ",format=yuv420p[sky];"
           "life=size=160x90:rate=25:mold=10:life_color=0xffffff:death_color=0x000000:mold_color=0x000000:"
           "ratio=0.12,format=yuv420p[cells];"
           "[sky][cells]blend=all_mode=screen:all_opacity=0.25:shortest=1,scale=640x360:flags=neighbor";
}

// A soft chord that breathes, in place of a test tone: two seconds, each tone a whole number of cycles in them, so
// that they repeat without a seam and the sound costs next to nothing to make.
std::string SampleClipSound(const std::string& seconds) {
    return "aevalsrc=0.12*sin(2*PI*220*t)+0.08*sin(2*PI*277.5*t)+0.08*sin(2*PI*329.5*t)*(0.7+0.3*sin(2*PI*0.5*t)):"
           "s=22050:d=2,aloop=loop=-1:size=44100,atrim=duration=" +
           seconds;
}

std::string SampleSegmentPath(const std::string& cacheFolder, int index) {
    // Named after the clip's look, so that a cache made with an older clip is not served in its place.
    return cacheFolder + "/dusk" + std::to_string(index) + ".flv";
}

// One run makes the whole clip, so that the picture and the sound run on across the cuts; a key frame starts each
// segment, as it does on the site.
bool MakeSampleClipWithFfmpeg(const std::string& cacheFolder, ProgramStop* stop) {
    const MakingFolder making(cacheFolder);
    if (!making.Made()) {
        return false;
    }
    const int segmentSeconds = kSampleClipSeconds / kSampleClipSegments;
    const std::string seconds = std::to_string(kSampleClipSeconds);
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), {"-f", "lavfi", "-i", SampleClipPicture(seconds), "-f", "lavfi", "-i",
                             SampleClipSound(seconds), "-map", "0:v", "-map", "1:a"});
    // The fastest settings: at this size the encoder is most of the cost.
    argv.insert(argv.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "50",
                             "-force_key_frames", "expr:gte(t,n_forced*" + std::to_string(segmentSeconds) + ")", "-c:a",
                             "aac", "-aac_coder", "fast", "-b:a", "64k"});
    argv.insert(argv.end(), {"-f", "segment", "-segment_time", std::to_string(segmentSeconds), "-segment_format", "flv",
                             "-reset_timestamps", "1", making.File("%d.flv")});
    if (RunProgram(argv, nullptr, stop) != 0) {
        return false;
    }
    // Into the cache only when every segment is whole, so an interrupted start never leaves a broken clip there.
    for (int i = 0; i < kSampleClipSegments; ++i) {
        const std::string made = making.File(std::to_string(i) + ".flv");
        if (std::rename(made.c_str(), SampleSegmentPath(cacheFolder, i).c_str()) != 0) {
            return false;
        }
    }
    return true;
}

// Whole files at the paths, in order; empty when one is missing or too short to be an FLV file.
std::vector<std::string> ReadSegments(const std::vector<std::string>& paths) {
    std::vector<std::string> segments;
    for (const std::string& path : paths) {
        std::string bytes = ReadWhole(path);
        if (bytes.size() < 13) {
            return {};
        }
        segments.push_back(std::move(bytes));
    }
    return segments;
}

}  // namespace

std::vector<std::string> CachedSampleClip(const std::string& cacheFolder) {
    std::vector<std::string> paths;
    for (int i = 0; i < kSampleClipSegments; ++i) {
        paths.push_back(SampleSegmentPath(cacheFolder, i));
    }
    return ReadSegments(paths);
}

std::vector<std::string> CachedDemoSegments(const std::string& cacheFolder) {
    return ReadSegments(
        {DemoSegmentPath(cacheFolder, 0), DemoSegmentPath(cacheFolder, 1), DemoSegmentPath(cacheFolder, 2)});
}

std::vector<std::string> SampleClipSegments(const std::string& cacheFolder, std::string& madeWith, ProgramStop* stop) {
    std::error_code error;
    std::filesystem::create_directories(cacheFolder, error);
    RemoveLeftovers(cacheFolder);
    std::vector<std::string> segments = CachedSampleClip(cacheFolder);
    if (segments.empty() && MakeSampleClipWithFfmpeg(cacheFolder, stop)) {
        segments = CachedSampleClip(cacheFolder);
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

std::vector<std::string> DemoSegments(const std::string& cacheFolder, std::string& madeWith, ProgramStop* stop) {
    std::error_code error;
    std::filesystem::create_directories(cacheFolder, error);
    RemoveLeftovers(cacheFolder);
    std::vector<std::string> segments = CachedDemoSegments(cacheFolder);
    if (segments.empty() && MakeDemoSegmentsWithFfmpeg(cacheFolder, stop)) {
        segments = CachedDemoSegments(cacheFolder);
    }
    if (!segments.empty()) {
        madeWith = "ffmpeg";
        return segments;
    }
    for (int i = 0; i < 3; ++i) {
        segments.push_back(SyntheticFlv(static_cast<int>(kDemoSegmentSeconds * 1000 / kFrameMs), i));
    }
    madeWith = "built-in";
    return segments;
}

void ProgramStop::Stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    if (running_ > 0) {
        // The whole group: what the program started would otherwise hold its output open.
        ::kill(-running_, SIGKILL);
    }
}

bool ProgramStop::Stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

int RunProgram(const std::vector<std::string>& argv, std::string* output, ProgramStop* stop) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    // The caller may block or ignore signals for its own threads' sake; the program gets the usual ones.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, usual;
    sigemptyset(&none);
    sigemptyset(&usual);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        sigaddset(&usual, signal);
    }
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &usual);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (stop) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawnattr_setflags(&attributes, flags);
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t child = 0;
    int spawned = -1;
    {
        // Under the stop's lock, so that a Stop() meanwhile either comes before (nothing starts) or sees the child.
        std::unique_lock<std::mutex> lock;
        if (stop) {
            lock = std::unique_lock(stop->mutex_);
        }
        if (!stop || !stop->stopped_) {
            spawned = posix_spawnp(&child, args[0], &actions, &attributes, args.data(), environ);
            if (stop && spawned == 0) {
                stop->running_ = child;
            }
        }
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    std::string collected;
    char chunk[4096];
    for (ssize_t got; (got = read(pipeEnds[0], chunk, sizeof chunk)) != 0;) {
        if (got > 0) {
            collected.append(chunk, static_cast<size_t>(got));
        } else if (errno != EINTR) {
            break;
        }
    }
    close(pipeEnds[0]);
    if (output) {
        *output = std::move(collected);
    }
    if (spawned != 0) {
        return -1;
    }
    if (stop) {
        // Ended but not reaped, the child's number stays its own until the stop can no longer send it a signal.
        siginfo_t ended{};
        while (waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
        }
        std::lock_guard lock(stop->mutex_);
        stop->running_ = -1;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool RunQuietly(const std::vector<std::string>& argv) {
    return RunProgram(argv) == 0;
}

}  // namespace quorbel::demo
