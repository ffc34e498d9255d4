// SPDX-License-Identifier: GPL-3.0-or-later
// conversion_bounds_bench QUORBEL-CONVERT [--baseline OTHER-QUORBEL-CONVERT] [COUNTS...]: what a conversion costs on
// inputs a hostile server could send, and how its memory grows with the file; with a baseline (an earlier build),
// each input is run by both, one after the other, so the figures come from the same run. A run is stopped after
// 30 s.
//   1. Inputs of up to 4 MB built to make the parser or the layout slow (entity references, one element with
//      300 000 attributes, elements at the attribute limit, deep nesting, one long text, many lines): the wall
//      time, CPU time and peak memory of quorbel-convert on each, and whether it converted or refused the file.
//   2. Generated comment files of COUNTS comments (1 000 000 and 10 000 000 unless given): file size, peak
//      memory of quorbel-convert (ru_maxrss of the child) and that peak per comment, against the size of a comment
//      record. A peak per comment that stays flat as the file grows is memory in proportion to the records.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_folder.h"
#include "bench/comment_generator.h"
#include "convert/comment_record.h"

namespace {

constexpr auto kRunCap = std::chrono::seconds(30);

struct ChildRun {
    double seconds = 0;
    double cpu = 0;
    long peakKib = 0;
    int status = -1;
    bool stopped = false;  // still running at the cap
};

// Runs the program on the file with its output discarded, as quorbel-measure does.
ChildRun Run(const std::string& program, const std::string& file) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execl(program.c_str(), program.c_str(), file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ChildRun run;
    while (wait4(child, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() - start > kRunCap) {
            kill(child, SIGKILL);
            wait4(child, &status, 0, &usage);
            run.stopped = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto toSeconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    run.cpu = toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime);
    run.peakKib = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return run;
}

void Write(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

constexpr size_t kLimit = 4 << 20;

// Repeats the piece until the file would pass 4 MB or the piece comes back empty.
std::string Repeated(const std::string& head, const std::function<std::string(int)>& piece, const std::string& tail) {
    std::string out = head;
    for (int i = 0;; ++i) {
        std::string next = piece(i);
        if (next.empty() || out.size() + next.size() + tail.size() > kLimit) {
            break;
        }
        out += next;
    }
    return out + tail;
}

struct Hostile {
    const char* name;
    std::string bytes;
};

std::vector<Hostile> HostileInputs() {
    const std::string comment = "<d p=\"1,1,25,16777215,0,0,a,1\">";
    std::string entities = "<!ENTITY a0 \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\">";
    for (int i = 1; i < 10; ++i) {
        std::string value;
        for (int j = 0; j < 10; ++j) {
            value += "&a" + std::to_string(i - 1) + ";";
        }
        entities += "<!ENTITY a" + std::to_string(i) + " \"" + value + "\">";
    }
    std::vector<Hostile> inputs;
    inputs.push_back(
        {"entity references, 0.5 MB",
         Repeated(
             "<?xml version=\"1.0\"?><!DOCTYPE i [" + entities + "]><i>",
             [&](int i) { return i < 12000 ? comment + "&a9;</d><d p=\"&a9;\">x</d>" : std::string(); }, "</i>")});
    inputs.push_back({"one element, 300 000 attributes", [&] {
                          std::string out = "<i>" + comment.substr(0, comment.size() - 1);
                          for (int i = 0; i < 300000; ++i) {
                              out += " a" + std::to_string(i) + "=\"\"";
                          }
                          return out + ">x</d></i>";
                      }()});
    inputs.push_back({"elements of 255 attributes", Repeated(
                                                        "<i>",
                                                        [&](int) {
                                                            std::string out = comment.substr(0, comment.size() - 1);
                                                            for (int i = 0; i < 255; ++i) {
                                                                out += " a" + std::to_string(i) + "=''";
                                                            }
                                                            return out + ">x</d>";
                                                        },
                                                        "</i>")});
    inputs.push_back({"nesting 4 MB deep", Repeated(
                                               "<i>", [](int) { return std::string("<n>"); }, "")});
    inputs.push_back(
        {"one comment of 4 MB", Repeated(
                                    "<i>" + comment, [](int) { return std::string("弹幕ab"); }, "</d></i>")});
    inputs.push_back(
        {"one comment of 2 M lines", Repeated(
                                         "<i>" + comment, [](int) { return std::string("a\n"); }, "</d></i>")});
    inputs.push_back({"comments of 1000 lines", Repeated(
                                                    "<i>",
                                                    [&](int) {
                                                        std::string out = comment;
                                                        for (int i = 0; i < 1000; ++i) {
                                                            out += "a\n";
                                                        }
                                                        return out + "</d>";
                                                    },
                                                    "</i>")});
    inputs.push_back({"empty comments at one time", Repeated(
                                                        "<i>", [&](int) { return comment + "</d>"; }, "</i>")});
    inputs.push_back({"wide scrolling comments at one time",
                      Repeated(
                          "<i>", [&](int) { return comment + std::string(200, 'W') + "</d>"; }, "</i>")});
    inputs.push_back({"comments in a comment", Repeated(
                                                   "<i><!--", [&](int) { return comment + "x</d>"; }, "--></i>")});
    inputs.push_back(
        {"character references", Repeated(
                                     "<i>" + comment, [](int) { return std::string("&#x5F39;"); }, "</d></i>")});
    return inputs;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: conversion_bounds_bench QUORBEL-CONVERT [--baseline OTHER] [COUNTS...]\n");
        return 2;
    }
    std::vector<std::string> programs = {argv[1]};
    std::vector<long> counts;
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--baseline" && i + 1 < argc) {
            programs.push_back(argv[++i]);
        } else {
            counts.push_back(std::strtol(argv[i], nullptr, 10));
        }
    }
    const auto label = [&](size_t k) { return programs.size() == 1 ? "" : k == 0 ? "this  " : "base  "; };
    if (counts.empty()) {
        counts = {1000000, 10000000};
    }
    quorbel::bench::BenchFolder folder;

    std::printf("hostile inputs of up to 4 MB: wall s, CPU s, peak MiB, result\n");
    for (const Hostile& input : HostileInputs()) {
        const std::string path = folder.Path() + "/hostile.xml";
        Write(path, input.bytes);
        for (size_t k = 0; k < programs.size(); ++k) {
            const ChildRun run = Run(programs[k], path);
            std::printf("%s%-38s %5.2f MB %7.3f %7.3f %7.1f  %s\n", label(k), input.name, input.bytes.size() / 1e6,
                        run.seconds, run.cpu, run.peakKib / 1024.0,
                        run.stopped       ? "stopped at the cap"
                        : run.status == 0 ? "converted"
                                          : "refused");
            std::fflush(stdout);
            std::remove((path + ".ssa").c_str());
        }
    }

    std::printf("\npeak memory by comment count (a comment record is %zu bytes before its text)\n",
                sizeof(quorbel::CommentRecord));
    std::printf("%-10s %10s %9s %10s %12s\n", "comments", "file MB", "wall s", "peak MiB", "bytes/comment");
    for (const long count : counts) {
        const std::string path = folder.Path() + "/comments-" + std::to_string(count) + ".xml";
        quorbel::bench::CommentFileOptions options;
        options.count = count;
        options.seconds = 7200;
        if (!quorbel::bench::WriteCommentFile(options, path)) {
            std::perror(path.c_str());
            return 1;
        }
        struct stat info {};
        stat(path.c_str(), &info);
        for (size_t k = 0; k < programs.size(); ++k) {
            const ChildRun run = Run(programs[k], path);
            std::printf("%s%-10ld %10.1f %9.2f %10.1f %12.1f%s\n", label(k), count, info.st_size / 1e6, run.seconds,
                        run.peakKib / 1024.0, run.peakKib * 1024.0 / static_cast<double>(count),
                        run.stopped       ? "  (stopped at the cap)"
                        : run.status == 0 ? ""
                                          : "  (failed)");
            std::fflush(stdout);
            std::remove((path + ".ssa").c_str());
        }
        std::remove(path.c_str());
    }
    return 0;
}
