// quorbel-get: downloads and converts video pages from a shell, through the same intake and runner as the window.
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main_window_state.h"
#include "app/worker_guard.h"
#include "cli/console_window.h"
#include "convert/conversion_step.h"
#include "settings/download_options.h"
#include "settings/options_file.h"
#include "settings/settings_file.h"
#include "tasks/intake.h"
#include "tasks/task_steps.h"
#include "text/paths.h"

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
    "  --container flv|mp4|mkv    the video's container: the joined FLV, or MP4 or MKV (which also carries the\n"
    "                             subtitles) made from it by stream copy; default from quorbel-options.conf\n"
    "  --help                     show this text\n"
    "\n"
    "Exit status: 0 when every page was downloaded and converted, 1 when any failed, 2 on a usage error.\n";

struct Options {
    std::vector<std::string> urls;
    std::optional<std::string> saveFolder;
    std::optional<std::string> server;
    std::optional<std::string> playInfoHost;
    std::optional<std::string> container;
    bool noVideo = false;
    bool oldFormat = false;
    bool help = false;
};

int UsageError(const std::string& problem) {
    std::fprintf(stderr, "quorbel-get: %s\nTry 'quorbel-get --help'.\n", problem.c_str());
    return 2;
}

// Parses the command line; returns 0 when it can run, else the exit status.
int ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        auto value = [&](std::optional<std::string>& into) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                return false;
            }
            into = argv[++i];
            return true;
        };
        if (argument == "--help") {
            options.help = true;
        } else if (argument == "--no-video") {
            options.noVideo = true;
        } else if (argument == "--old-format") {
            options.oldFormat = true;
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
    if (!options.help && options.urls.empty()) {
        return UsageError("no page address given");
    }
    return 0;
}

// The task lists live in memory only: the state's program folder is a private folder that is removed at the end,
// so the window's task file beside the program is neither read nor written.
class PrivateFolder {
  public:
    PrivateFolder() {
        std::string pattern = quorbel::JoinPath(quorbel::TempFolder(), "quorbel-get-XXXXXX");
        if (mkdtemp(pattern.data())) {
            path_ = pattern;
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

}  // namespace

static int Run(int argc, char** argv) {
    Options options;
    if (const int status = ParseOptions(argc, argv, options); status != 0) {
        return status;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }

    quorbel::AppSettings settings;
    quorbel::LoadSettingsFile(quorbel::SettingsFilePath(quorbel::ProgramFolder()), settings);
    if (options.saveFolder) {
        settings.defaultSaveFolder = *options.saveFolder;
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

    PrivateFolder folder;
    if (folder.Path().empty()) {
        std::fprintf(stderr, "quorbel-get: cannot make a folder in %s: %s\n", quorbel::TempFolder().c_str(),
                     std::strerror(errno));
        return 1;
    }
    quorbel::ConsoleWindow console(stdout, stderr, isatty(STDERR_FILENO) == 1);
    quorbel::MainWindowState window(console, folder.Path(), site);
    window.settings.Set(settings);
    quorbel::OptionsFile optionsFile = quorbel::OptionsFile::Load(quorbel::OptionsFilePath(quorbel::ProgramFolder()));
    if (options.container) {
        quorbel::DownloadOptions download = quorbel::LoadDownloadOptions(optionsFile);
        download.container = *quorbel::ParseContainer(*options.container);
        quorbel::StoreDownloadOptions(download, optionsFile);
    }
    window.options.Set(std::move(optionsFile));
    console.SetSpeedSource([&window] { return window.reporting.SpeedTick(); });

    quorbel::TaskSteps steps = quorbel::RealTaskSteps();
    if (options.oldFormat) {
        // The comment format otherwise follows the page's player.
        steps.convert = [](quorbel::MainWindowState& w, int) { return quorbel::ConvertTaskComments(w, 0); };
    }

    // A page refused or not resolved never becomes a task; it counts as failed.
    bool allQueued = true;
    for (const std::string& url : options.urls) {
        quorbel::IntakeTask(window, url, quorbel::IntakePath::Start, steps);
        quorbel::TaskRecord asked;
        asked.pageUrl = url;
        allQueued = window.tasks.FindTaskByUrl(asked) == quorbel::TaskFound::Running && allQueued;
    }
    quorbel::RunTaskQueue(window, steps);

    const size_t failed = window.tasks.WithLock([](quorbel::TaskListsData& lists) { return lists.failedTasks.size(); });
    return failed == 0 && allQueued ? 0 : 1;
}

int main(int argc, char** argv) {
    // Intake and the runner turn every transfer and file failure into a failed task; anything else that reaches
    // here is reported, never an abort.
    try {
        return Run(argc, argv);
    } catch (...) {
        std::fprintf(stderr, "quorbel-get: %s\n", quorbel::CurrentExceptionText().c_str());
        return 1;
    }
}
