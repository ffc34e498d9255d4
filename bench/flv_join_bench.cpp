// SPDX-License-Identifier: GPL-3.0-or-later
// Join of 4 FLV segments of 64 MB each as the video download joins them (the video-file component in the callers'
// order: header, metadata tag, every tag of every source), against `cat` of the same files into one file, in the
// same run. The segments mix video tags of about 20 KB and audio tags of about 400 bytes, as a 25 frames per second
// video with sound does.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/reporting.h"
#include "net/segment_join.h"
#include "platform/paths.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

void PutBig(std::string& out, uint32_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
        out += static_cast<char>(value >> shift);
    }
}

void AppendTag(std::string& out, uint8_t type, uint32_t timestamp, size_t size, char fill) {
    out += static_cast<char>(type);
    PutBig(out, static_cast<uint32_t>(size), 3);
    PutBig(out, timestamp & 0xFFFFFF, 3);
    out += static_cast<char>(timestamp >> 24);
    PutBig(out, 0, 3);
    out.append(size, fill);
    PutBig(out, static_cast<uint32_t>(11 + size), 4);
}

// A segment of about `bytes` bytes: per 40 ms one video tag of 18-22 KB and two audio tags of about 400 bytes.
std::string Segment(uint64_t bytes, int seed) {
    std::string out = "FLV\x01\x05";
    PutBig(out, 9, 4);
    PutBig(out, 0, 4);
    uint32_t time = 0;
    unsigned state = 12345u + static_cast<unsigned>(seed);
    while (out.size() < bytes) {
        state = state * 1103515245u + 12345u;
        AppendTag(out, 9, time, 18000 + (state >> 8) % 4000, 'v');
        AppendTag(out, 8, time, 380 + (state >> 4) % 40, 'a');
        AppendTag(out, 8, time + 23, 380 + (state >> 12) % 40, 'a');
        time += 40;
    }
    return out;
}

// Each timed run starts alike: no old output to truncate and no dirty pages of an earlier run still being written
// back, which would throttle whichever run comes next.
void Settle(const std::string& output) {
    std::remove(output.c_str());
    sync();
}

// The window port of a run without window: the join reports nothing while it works.
class NoWindow : public quorbel::WindowPort {
  public:
    void ShowLogText(const std::string&) override {}
    void SetStatusText(const std::string&) override {}
    void SetProgress(int) override {}
    void SetCaption(const std::string&) override {}
    void EnableControl(quorbel::ControlId, bool) override {}
    std::string AddressBoxText() override { return {}; }
    void StartSpeedTimer() override {}
    void StopSpeedTimer() override {}
    void RefreshTaskView(quorbel::TaskView) override {}
    int SelectedFinishedRow() override { return -1; }
    quorbel::MessageAnswer ShowMessage(const std::string&, const std::string&, quorbel::MessageButtons,
                                       quorbel::MessageOwner) override {
        return quorbel::MessageAnswer::Ok;
    }
    void ConfirmSaveName(quorbel::TaskRecord&) override {}
    quorbel::ClipboardText ReadClipboardText() override { return {}; }
    std::vector<std::string> ChooseFilesToOpen(const quorbel::FileDialogOptions&) override { return {}; }
    std::optional<std::string> ChooseFileToSave(const quorbel::FileDialogOptions&) override { return {}; }
};

// The join of the video download: the segment files (checked, then opened one at a time), the target created empty.
double JoinWithComponent(const std::vector<std::string>& sources, const std::string& output) {
    Settle(output);
    const auto start = Clock::now();
    NoWindow window;
    quorbel::Reporting reporting(window);
    quorbel::OutputFile target = quorbel::OutputFile::Create(output, quorbel::Creation::kReplace);
    if (!target) {
        std::fprintf(stderr, "cannot open the files\n");
        std::exit(1);
    }
    if (const quorbel::Outcome joined = quorbel::JoinSegments(reporting, std::move(target), sources); !joined) {
        std::fprintf(stderr, "%s\n", joined.Message().c_str());
        std::exit(1);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double CatProgram(const std::vector<std::string>& sources, const std::string& output) {
    Settle(output);
    const auto start = Clock::now();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args = {const_cast<char*>("cat")};
    for (const std::string& source : sources) {
        args.push_back(const_cast<char*>(source.c_str()));
    }
    args.push_back(nullptr);
    pid_t child = 0;
    int status = 0;
    if (posix_spawnp(&child, "cat", &actions, nullptr, args.data(), environ) != 0 ||
        waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "cat failed\n");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 64;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::string folder = quorbel::JoinPath(quorbel::TempFolder(), "quorbel-join-bench");
    mkdir(folder.c_str(), 0700);
    std::vector<std::string> sources;
    uint64_t total = 0;
    for (int i = 0; i < 4; ++i) {
        const std::string path = folder + "/segment" + std::to_string(i) + ".flv";
        const std::string bytes = Segment(megabytes << 20, i);
        quorbel::SegmentFile file(std::fopen(path.c_str(), "wb"));
        if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        total += bytes.size();
        sources.push_back(path);
    }
    const std::string joined = folder + "/joined.flv";
    const std::string concatenated = folder + "/cat.out";
    // One untimed round of each, so both read from the page cache.
    JoinWithComponent(sources, joined);
    CatProgram(sources, concatenated);
    double bestJoin = 1e9, bestCat = 1e9;
    for (int round = 0; round < rounds; ++round) {
        bestJoin = std::min(bestJoin, JoinWithComponent(sources, joined));
        bestCat = std::min(bestCat, CatProgram(sources, concatenated));
    }
    const double mb = static_cast<double>(total) / (1 << 20);
    const double ratio = bestCat / bestJoin;
    std::printf("join of 4 FLV segments, %.0f MB in all, best of %d rounds\n", mb, rounds);
    std::printf("  join:      %.3f s, %.0f MB/s\n", bestJoin, mb / bestJoin);
    std::printf("  cat:       %.3f s, %.0f MB/s\n", bestCat, mb / bestCat);
    std::printf("  throughput ratio %.2f (at least 0.50 required): %s\n", ratio, ratio >= 0.5 ? "ok" : "TOO SLOW");
    for (const std::string& path : sources) {
        std::remove(path.c_str());
    }
    std::remove(joined.c_str());
    std::remove(concatenated.c_str());
    rmdir(folder.c_str());
    return ratio >= 0.5 ? 0 : 1;
}
