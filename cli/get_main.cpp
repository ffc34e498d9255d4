// SPDX-License-Identifier: GPL-3.0-or-later
// quorbel-get: downloads and converts video pages from a shell, through the same intake and runner as the window.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "app/conversion_step.h"
#include "app/earlier_program_files.h"
#include "app/intake.h"
#include "app/layout_options_file.h"
#include "app/session.h"
#include "app/task_runner.h"
#include "app/task_steps.h"
#include "app/worker_guard.h"
#include "cli/console_window.h"
#include "cli/layout_flags.h"
#include "cli/program_files.h"
#include "net/transfer_cancel.h"
#include "platform/file_error.h"
#include "platform/paths.h"
#include "platform/program_version.h"
#include "platform/work_folder.h"
#include "settings/download_options.h"
#include "settings/options_store.h"
#include "settings/settings_file.h"

namespace {

constexpr const char* kUsage =
    "Usage: quorbel-get [OPTION]... URL...\n"
    "Downloads the comments (and the video) of each video page and converts the comments into an SSA subtitle\n"
    "file beside them, as the window's Start button does. Settings come from the settings file of the program\n"
    "folder; the options below override them for this run. The window's task file is left untouched.\n"
    "\n"
    "  --save-folder DIR          save the files into DIR\n"
    "  --no-video                 download only the comments\n"
    "  --server HOST[:PORT]       the comment server\n"
    "  --play-info-host HOST[:PORT]\n"
    "                             the video host's play-info service\n"
    "  --old-format               read the comment files in the old format\n"
    "  --connections N            fetch the video over up to N connections at once: N segments, or parts of\n"
    "                             one where the server sends ranges (1 to 16; default 1)\n"
    "  --container flv|mp4|mkv    the video's container: the joined FLV, or MP4 or MKV (which also carries the\n"
    "                             subtitles) made from it by stream copy; default from quorbel-options.conf\n"
    "  --max-comment-mib N        a comment file longer than N MiB fails its download (default 1024)\n"
    "  --help                     show this text\n"
    "  --version                  show the version\n"
    "\n"
    "Readable layout and filters (from quorbel-options.conf of the program folder, else off):\n"
    "%s"
    "\n"
    "Exit status: 0 when every page was downloaded and converted (also when Ctrl+C came after that), 1 when any\n"
    "failed or a video could not be moved into the container asked for (its FLV then stays), 2 on a usage error,\n"
    "128+N when signal N cancelled the run.\n";

// Ctrl+C and SIGTERM cancel the task in progress and end the run after it: the handler only raises the session's
// flags (lock-free atomics, safe in a signal handler); the runner does the rest on its own thread.
std::atomic<bool>* gCancelTask = nullptr;
std::atomic<bool>* gStopRunner = nullptr;
volatile sig_atomic_t gSignal = 0;

void OnStopSignal(int signal) {
    gSignal = signal;
    if (gStopRunner != nullptr) {
        gStopRunner->store(true);
    }
    if (gCancelTask != nullptr) {
        gCancelTask->store(true);
    }
}

void InstallStopSignals(quorbel::Session& session) {
    gCancelTask = &session.cancelTask;
    gStopRunner = &session.stopRunner;
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

struct Options {
    std::vector<std::string> urls;
    std::optional<std::string> saveFolder;
    std::optional<std::string> server;
    std::optional<std::string> playInfoHost;
    std::optional<int> connections;
    std::optional<int> maxCommentMib;
    std::optional<std::string> container;
    bool noVideo = false;
    bool oldFormat = false;
    bool help = false;
    bool version = false;
    quorbel::LayoutOptions layout;
};

int UsageError(const std::string& problem) {
    std::fprintf(stderr, "quorbel-get: %s\nTry 'quorbel-get --help'.\n", problem.c_str());
    return 2;
}

// Parses the command line; returns 0 when it can run, else the exit status.
int ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        std::string problem;
        const quorbel::FlagResult layoutFlag = quorbel::ParseLayoutFlag(argc, argv, i, options.layout, problem);
        if (layoutFlag == quorbel::FlagResult::kBad) {
            return UsageError(problem);
        }
        if (layoutFlag == quorbel::FlagResult::kTaken) {
            continue;
        }
        auto value = [&](std::optional<std::string>& into) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                return false;
            }
            into = argv[++i];
            return true;
        };
        if (argument == "--help") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "--no-video") {
            options.noVideo = true;
        } else if (argument == "--old-format") {
            options.oldFormat = true;
        } else if (argument == "--connections") {
            std::optional<std::string> text;
            char* end = nullptr;
            const long n = value(text) ? std::strtol(text->c_str(), &end, 10) : 0;
            if (!text || *end != '\0' || n < 1 || n > quorbel::kMaxConnections) {
                return UsageError("--connections needs a number from 1 to 16");
            }
            options.connections = static_cast<int>(n);
        } else if (argument == "--max-comment-mib") {
            std::optional<std::string> text;
            char* end = nullptr;
            const long n = value(text) ? std::strtol(text->c_str(), &end, 10) : 0;
            if (!text || *end != '\0' || n < 1 || n > quorbel::kMaxCommentMib) {
                return UsageError("--max-comment-mib needs a number from 1 to " +
                                  std::to_string(quorbel::kMaxCommentMib));
            }
            options.maxCommentMib = static_cast<int>(n);
        } else if (argument == "--save-folder" || argument == "--server" || argument == "--play-info-host" ||
                   argument == "--container") {
            auto& into = argument == "--save-folder" ? options.saveFolder
                         : argument == "--server"    ? options.server
                         : argument == "--container" ? options.container
                                                     : options.playInfoHost;
            if (!value(into)) {
                return UsageError("option " + argument + " needs a value");
            }
            if (argument == "--container" && !quorbel::ParseContainer(*into)) {
                return UsageError("unknown container " + *into + " (flv, mp4 or mkv)");
            }
        } else if (argument == "--") {
            for (++i; i < argc; ++i) {
                options.urls.emplace_back(argv[i]);
            }
        } else if (argument.rfind("-", 0) == 0 && argument.size() > 1) {
            return UsageError("unknown option " + argument);
        } else {
            options.urls.push_back(argument);
        }
    }
    if (!options.help && !options.version && options.urls.empty()) {
        return UsageError("no page address given");
    }
    return 0;
}

// The task lists live in memory only: the state's program folder is a private folder that is removed at the end,
// so the window's task file beside the program is neither read nor written.
class PrivateFolder {
  public:
    PrivateFolder() {
        try {
            std::string pattern = quorbel::JoinPath(quorbel::WorkFolder(), "quorbel-get-XXXXXX");
            if (mkdtemp(pattern.data())) {
                path_ = pattern;
            }
        } catch (const quorbel::FileError&) {
            // Reported below with errno.
        }
    }
    ~PrivateFolder() {
        if (!path_.empty()) {
            std::error_code error;
            std::filesystem::remove_all(path_, error);
        }
    }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

int Run(int argc, char** argv) {
    quorbel::MoveEarlierProgramFiles();
    // The window's options file, read as the window reads it; the flags then override it for this run.
    quorbel::OwnFileDamage damage(false);
    const quorbel::OptionsStore programOptions(quorbel::ProgramFolder(), {}, &damage);
    quorbel::WarnDamagedFiles("quorbel-get", damage);
    Options options;
    options.layout = quorbel::LayoutOptionsOf(programOptions);
    if (const int status = ParseOptions(argc, argv, options); status != 0) {
        return status;
    }
    if (options.help) {
        std::printf(kUsage, quorbel::kLayoutFlagsHelp);
        return 0;
    }
    if (options.version) {
        quorbel::PrintProgramVersion("quorbel-get");
        return 0;
    }

    bool settingsRead = false;
    quorbel::AppSettings settings = quorbel::ReadProgramSettings("quorbel-get", &settingsRead);
    if (!options.saveFolder && !settingsRead) {
        // With no settings file to name one, files land where the command was typed, as other downloaders do.
        options.saveFolder = ".";
    }
    if (options.saveFolder) {
        // A folder typed on a command line means the folder of the shell it was typed in.
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(*options.saveFolder, error);
        settings.defaultSaveFolder = error ? *options.saveFolder : absolute.lexically_normal().string();
    }
    if (options.server) {
        settings.serverAddress = *options.server;
    }
    if (options.noVideo) {
        settings.downloadVideo = 0;
    }
    if (options.oldFormat) {
        settings.newFormat = 0;
    }
    quorbel::SiteConfig site;
    if (options.playInfoHost) {
        site.playInfoHost = *options.playInfoHost;
    }

    quorbel::RemoveAbandonedWorkFolders();
    PrivateFolder folder;
    if (folder.Path().empty()) {
        std::fprintf(stderr, "quorbel-get: cannot make a folder in %s: %s\n", quorbel::TempFolder().c_str(),
                     std::strerror(errno));
        return 1;
    }
    quorbel::ConsoleWindow console(stdout, stderr, isatty(STDERR_FILENO) == 1);
    quorbel::Session session(console, folder.Path(), site);
    session.settings.Set(settings);
    quorbel::DownloadOptions download = programOptions.Download();
    if (options.connections) {
        download.connections = *options.connections;
    }
    if (options.container) {
        download.container = *quorbel::ParseContainer(*options.container);
    }
    if (options.maxCommentMib) {
        download.maxCommentMib = *options.maxCommentMib;
    }
    if (options.playInfoHost) {
        download.playInfoHost = *options.playInfoHost;  // the flag wins over the options file
    }
    session.options.Use(download);
    quorbel::UseLayoutOptions(session.options, options.layout);
    console.SetSpeedSource([&session] { return session.reporting.SpeedTick(); });

    InstallStopSignals(session);
    quorbel::TaskSteps steps = quorbel::RealTaskSteps();
    if (options.oldFormat) {
        // The comment format otherwise follows the page's player.
        steps.convert = [](const quorbel::StepContext& context, quorbel::TaskRun& run) {
            return quorbel::ConvertTaskComments(context, run, 0);
        };
    }

    // A page refused or not resolved never becomes a task; it counts as failed.
    bool allQueued = true;
    const quorbel::CancelScope cancellable(&session.cancelTask);  // Ctrl+C while a page is resolved
    for (const std::string& url : options.urls) {
        if (gSignal != 0) {
            allQueued = false;
            break;
        }
        quorbel::IntakeTask(session, url, steps);
        quorbel::TaskRecord asked;
        asked.pageUrl = url;
        allQueued = session.tasks.FindTaskByUrl(asked) == quorbel::TaskFound::Running && allQueued;
    }
    quorbel::RunTaskQueue(session, steps);

    // A stop that came after the last task finished cancelled nothing: every file is there.
    const bool allFinished = allQueued && session.tasks.WithLock([](quorbel::TaskListsData& lists) {
        return lists.failedTasks.empty() && lists.runningTasks.empty();
    });
    if (allFinished) {
        // A remux that failed kept the FLV, and the log says why; the run did not give what was asked for.
        return session.remuxesFailed == 0 ? 0 : 1;
    }
    if (gSignal != 0) {
        std::fprintf(stderr, "quorbel-get: cancelled\n");
        return 128 + gSignal;
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& fault) {
        std::fprintf(stderr, "quorbel-get: %s\n", fault.what());
    } catch (...) {
        std::fprintf(stderr, "quorbel-get: unknown error\n");
    }
    return 1;
}
