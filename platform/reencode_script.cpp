// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/reencode_script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/file_error.h"
#include "platform/file_owners.h"
#include "platform/file_write.h"
#include "platform/paths.h"
#include "platform/work_folder.h"

namespace quorbel {
namespace {

// -sameq is gone from current ffmpeg; MPEG-2 at the best fixed quality, allowing the source's frame rate even when
// it is not one of MPEG-2's own, is the nearest to "the same quality".
constexpr const char* kEncodeOptions = "-c:v mpeg2video -qmin 1 -q:v 1 -strict unofficial";

// A file argument that cannot be taken for an option ("-name") or, by ffmpeg, for a protocol ("name:x").
std::string FileArgument(const std::string& path) {
    const std::string safe = !path.empty() && path.front() == '/' ? path : "./" + path;
    return ShellQuote(safe);
}

std::mutex starterMutex;
ScriptStarter replacedStarter;

// The full path of a program found in PATH, empty when there is none.
std::string FindInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string folder(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (folder.empty()) {
            continue;
        }
        const std::string candidate = JoinPath(folder, name);
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

bool HaveDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// Starts the program in a session of its own, as a grandchild that init adopts, so that it outlives this process
// and leaves no zombie behind; only the short-lived child is waited for. With a log path, standard output and
// error go to that file. Everything the child needs is prepared before the fork: after it only async-signal-safe
// calls are made.
bool StartDetached(const std::vector<std::string>& argv, const std::string& logPath) {
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    const char* log = logPath.empty() ? nullptr : logPath.c_str();

    const pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        setsid();
        const pid_t grandchild = fork();
        if (grandchild != 0) {
            _exit(grandchild < 0 ? 1 : 0);
        }
        const int input = open("/dev/null", O_RDONLY);
        if (input >= 0) {
            dup2(input, STDIN_FILENO);
        }
        if (log) {
            const int output = open(log, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (output >= 0) {
                dup2(output, STDOUT_FILENO);
                dup2(output, STDERR_FILENO);
            }
        }
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool StartReal(const std::string& scriptPath) {
    const std::string terminal = FindInPath("x-terminal-emulator");
    if (!terminal.empty() && HaveDisplay()) {
        // Every terminal registered as x-terminal-emulator runs the words after -e as a command and its arguments.
        return StartDetached({terminal, "-e", "/bin/sh", scriptPath}, {});
    }
    std::string logPath = scriptPath;
    if (logPath.size() > 3 && logPath.ends_with(".sh")) {
        logPath.resize(logPath.size() - 3);
    }
    logPath += ".log";
    return StartDetached({"/bin/sh", scriptPath}, logPath);
}

}  // namespace

std::string ShellQuote(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

std::string FfmpegProgram() {
    const std::string beside = JoinPath(ExecutableFolder(), "ffmpeg");
    struct stat info {};
    if (::stat(beside.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(beside.c_str(), X_OK) == 0) {
        return beside;
    }
    return "ffmpeg";
}

ReencodeJob DefaultReencodeJob(std::vector<std::string> sources, std::string finalFile, ReencodeSources kind) {
    ReencodeJob job;
    job.finalFile = std::move(finalFile);
    job.ownFolder = MakeDetachedWorkFolder();
    job.workingFolder = job.ownFolder;
    job.scriptPath = JoinPath(job.workingFolder, "tivokflvtmp.sh");
    job.ffmpeg = FfmpegProgram();
    if (kind == ReencodeSources::kMovedIn) {
        for (std::string& source : sources) {
            std::string moved = JoinPath(job.ownFolder, NamePart(source));
            if (::rename(source.c_str(), moved.c_str()) != 0) {
                throw FileError::FromErrno(moved);
            }
            source = std::move(moved);
        }
    }
    job.sources = std::move(sources);
    return job;
}

std::string ReencodeScriptText(const ReencodeJob& job) {
    const std::string ffmpeg = ShellQuote(job.ffmpeg);
    std::string text = "#!/bin/sh\n";
    text += "cd -- " + ShellQuote(job.workingFolder) + " || exit 1\n";
    for (const std::string& source : job.sources) {
        text += ffmpeg + " -i " + FileArgument(source) + " " + kEncodeOptions + " -y " + FileArgument(source + ".mpg") +
                "\n";
    }
    text += "cat --";
    for (const std::string& source : job.sources) {
        text += " " + FileArgument(source + ".mpg");
    }
    text += " > all.mpg\n";
    text += ffmpeg + " -i all.mpg " + kEncodeOptions + " -y " + FileArgument(job.finalFile) + "\n";
    text += "rm -f --";
    for (const std::string& source : job.sources) {
        text += " " + FileArgument(source + ".mpg");
    }
    text += " all.mpg\n";
    text += "rm -f -- " + FileArgument(job.scriptPath) + "\n";
    if (!job.ownFolder.empty()) {
        text += "cd / && rm -rf -- " + FileArgument(job.ownFolder) + "\n";
    }
    return text;
}

void WriteReencodeScript(const ReencodeJob& job) {
    const std::string text = ReencodeScriptText(job);
    UniqueFd descriptor(open(job.scriptPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0700));
    if (!descriptor) {
        throw FileError::FromErrno(job.scriptPath);
    }
    // An existing script keeps its old mode through O_TRUNC; it must stay private and runnable.
    fchmod(descriptor.Get(), 0700);
    uint64_t written = 0;
    if (!WriteAllBytes(descriptor.Get(), text, written)) {
        throw FileError::FromErrno(job.scriptPath);
    }
    if (!descriptor.Close()) {
        throw FileError::FromErrno(job.scriptPath);
    }
}

bool StartReencodeScript(const std::string& scriptPath) {
    ScriptStarter starter;
    {
        std::lock_guard lock(starterMutex);
        starter = replacedStarter;
    }
    return starter ? starter(scriptPath) : StartReal(scriptPath);
}

bool WriteAndStartReencodeScript(const ReencodeJob& job) {
    WriteReencodeScript(job);
    return StartReencodeScript(job.scriptPath);
}

ScriptStarter ReplaceScriptStarter(ScriptStarter starter) {
    std::lock_guard lock(starterMutex);
    std::swap(replacedStarter, starter);
    return starter;
}

}  // namespace quorbel
