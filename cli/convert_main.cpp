// SPDX-License-Identifier: GPL-3.0-or-later
// quorbel-convert: converts comment files into subtitle files from a shell, as the local conversion does.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/conversion_settings.h"
#include "app/earlier_program_files.h"
#include "cli/layout_flags.h"
#include "cli/program_files.h"
#include "cli/source_flags.h"
#include "convert/comment_list_conversion.h"
#include "convert/comment_record.h"
#include "convert/comment_sources.h"
#include "platform/cancel_flag.h"
#include "platform/paths.h"
#include "platform/program_version.h"
#include "settings/app_settings.h"
#include "settings/settings_file.h"

namespace {

using quorbel::AppSettings;

constexpr int kUsageError = 2;
constexpr int kMostJobs = 256;

const char kUsage[] =
    "Usage: quorbel-convert [OPTION]... FILE...\n"
    "Converts each comment file FILE into the subtitle file FILE.ssa beside it, with the settings of the\n"
    "program's settings file (defaults when there is none); the options override them for this run.\n"
    "A symbolic link named FILE.ssa is refused, not written through; one named BASE.ssa by --output is followed.\n"
    "\n"
    "  --old-format       the files are in the old comment format\n"
    "  --display-time S   seconds a scrolling, top or bottom comment is shown (0.1 to 3600)\n"
    "  --no-scroll        leave out scrolling comments\n"
    "  --no-top           leave out top comments\n"
    "  --no-bottom        leave out bottom comments\n"
    "  --effects-only     leave out plain white one-line static and scrolling comments\n"
    "  --no-backoff       do not cut fast scrolling comments that would catch up with slower ones\n"
    "  --font NAME        font of the subtitles\n"
    "  --spacing B,M,S    letter spacing of the big, medium and small styles (0 to 10 each)\n"
    "  --output BASE      write BASE.ssa instead (one FILE only)\n"
    "  --jobs N           convert N files at once (the lines still come in the order of the files)\n"
    "  --help             show this help\n"
    "  --version          show the version\n"
    "\n"
    "Readable layout and filters (off unless given):\n"
    "\n"
    "%s"
    "\n"
    "Several sources (off unless given):\n"
    "\n"
    "%s"
    "\n"
    "A FILE may be the site's XML (either layout, also as live-stream recorders write it), chat XML,\n"
    "chat JSON lists, nested-array JSON, count/comments JSON or an ASS/SSA script, told by its content.\n"
    "\n"
    "Prints one line per file (merged, one more for the subtitle). Exit status: 0 when every file was\n"
    "converted, 1 when any failed (a file of no known form fails: \"unknown comment form\"),\n"
    "2 on a usage error, 128 + the signal when Ctrl+C or SIGTERM stopped it (no partial file is left).\n";

// Ctrl+C and SIGTERM stop the conversions within a fraction of a second: the handler only raises the flag that every
// converting thread watches; each removes the script it was writing, and the program ends with 128 + the signal.
std::atomic<bool> gCancelled{false};
volatile sig_atomic_t gSignal = 0;

void OnStopSignal(int signal) {
    gSignal = signal;
    gCancelled.store(true);
}

// No SA_RESTART: a read waiting on a slow file (a pipe) returns at once, and the reader then sees the flag.
void InstallStopSignals() {
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

struct Request {
    AppSettings settings;
    int newFormat = 1;
    quorbel::LayoutOptions layout;
    size_t jobs = 1;
    std::string output;
    std::vector<std::string> files;
    quorbel::SourceOptions sources;
};

bool ParseNumber(std::string_view text, double& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

bool ParseSpacings(std::string_view text, int (&spacings)[3]) {
    const char* p = text.data();
    const char* end = p + text.size();
    for (int i = 0; i < 3; ++i) {
        const auto result = std::from_chars(p, end, spacings[i]);
        if (result.ec != std::errc() || spacings[i] < 0 || spacings[i] > 10) {
            return false;
        }
        p = result.ptr;
        if (i < 2) {
            if (p == end || *p != ',') {
                return false;
            }
            ++p;
        }
    }
    return p == end;
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "quorbel-convert: %s\nTry 'quorbel-convert --help'.\n", message.c_str());
    return kUsageError;
}

// Fills the request; returns -1 when it is complete, else the exit status (help or a usage error).
int ParseArguments(int argc, char** argv, Request& request) {
    request.settings = quorbel::ReadProgramSettings("quorbel-convert");
    request.newFormat = request.settings.newFormat;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg.substr(0, 2) != "--") {
            request.files.emplace_back(arg);
            continue;
        }
        auto value = [&](std::string_view& out) {
            if (i + 1 >= argc) {
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string_view text;
        AppSettings& s = request.settings;
        std::string problem;
        const quorbel::FlagResult layoutFlag = quorbel::ParseLayoutFlag(argc, argv, i, request.layout, problem);
        if (layoutFlag == quorbel::FlagResult::kBad) {
            return UsageError(problem);
        }
        if (layoutFlag == quorbel::FlagResult::kTaken) {
            continue;
        }
        const quorbel::FlagResult sourceFlag = quorbel::ParseSourceFlag(argc, argv, i, request.sources, problem);
        if (sourceFlag == quorbel::FlagResult::kBad) {
            return UsageError(problem);
        }
        if (sourceFlag == quorbel::FlagResult::kTaken) {
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help") {
            std::printf(kUsage, quorbel::kLayoutFlagsHelp, quorbel::kSourceFlagsHelp);
            return 0;
        } else if (arg == "--version") {
            quorbel::PrintProgramVersion("quorbel-convert");
            return 0;
        } else if (arg == "--old-format") {
            request.newFormat = 0;
        } else if (arg == "--no-scroll") {
            s.convertScrolling = 0;
        } else if (arg == "--no-top") {
            s.convertTop = 0;
        } else if (arg == "--no-bottom") {
            s.convertBottom = 0;
        } else if (arg == "--effects-only") {
            s.effectsOnly = 1;
        } else if (arg == "--no-backoff") {
            s.scrollBackoff = 0;
        } else if (arg == "--display-time") {
            double seconds = 0;
            if (!value(text) || !ParseNumber(text, seconds) || seconds < quorbel::kLeastDisplayTime ||
                seconds > quorbel::kMostDisplayTime) {
                return UsageError("--display-time needs a number of seconds from 0.1 to 3600");
            }
            s.displayTime = seconds;
        } else if (arg == "--font") {
            if (!value(text) || text.empty()) {
                return UsageError("--font needs a font name");
            }
            s.fontName = std::string(text);
        } else if (arg == "--spacing") {
            int spacings[3];
            if (!value(text) || !ParseSpacings(text, spacings)) {
                return UsageError("--spacing needs three numbers from 0 to 10, as in 2,1,1");
            }
            s.spacingBig = spacings[0];
            s.spacingMedium = spacings[1];
            s.spacingSmall = spacings[2];
        } else if (arg == "--jobs") {
            int jobs = 0;
            if (!value(text) ||
                std::from_chars(text.data(), text.data() + text.size(), jobs).ptr != text.data() + text.size() ||
                jobs < 1 || jobs > kMostJobs) {
                return UsageError("--jobs needs a number of files to convert at once, from 1 to 256");
            }
            request.jobs = static_cast<size_t>(jobs);
        } else if (arg == "--output") {
            if (!value(text) || text.empty()) {
                return UsageError("--output needs a base path");
            }
            request.output = std::string(text);
        } else {
            return UsageError("unknown option " + std::string(arg));
        }
    }
    if (request.files.empty()) {
        return UsageError("no comment file given");
    }
    if (!request.output.empty() && request.files.size() > 1 && request.sources.mergeInto.empty()) {
        return UsageError("--output takes one comment file only");
    }
    if (const std::string problem = quorbel::CheckSourceOptions(request.sources, request.files, request.output);
        !problem.empty()) {
        return UsageError(problem);
    }
    return -1;
}

// The comments of the file being converted. Deliberately never freed: freeing a million comments one by one costs a
// noticeable share of a large conversion, and when the process ends every output file is closed and standard output
// flushed, so the memory can go back to the system all at once. The next file's loading frees the previous list.
quorbel::CommentList& Comments() {
    static quorbel::CommentList* const list = new quorbel::CommentList;
    return *list;
}

// What converting one file printed: its line for standard output or its message for standard error.
struct FileResult {
    bool ok = false;
    std::string out;
    std::string err;
};

std::string Format(const char* format, const std::string& a, const std::string& b) {
    const int size = std::snprintf(nullptr, 0, format, a.c_str(), b.c_str());
    std::string text(static_cast<size_t>(std::max(size, 0)), '\0');
    std::snprintf(text.data(), text.size() + 1, format, a.c_str(), b.c_str());
    return text;
}

FileResult ConvertFile(const std::string& file, const std::string& base, const Request& request,
                       quorbel::CommentList& list) {
    FileResult result;
    const std::string unreadable = quorbel::UnreadableReason(file);
    if (!unreadable.empty()) {
        result.err = Format("cannot read %s: %s\n", file, unreadable);
        return result;
    }
    quorbel::CommentFileStatus status;
    const size_t count = quorbel::LoadCommentsInTimeOrder(file, list, request.settings.displayTime, status);
    if (status.refusal != quorbel::CommentFileRefusal::kNone || status.cancelled ||
        status.form == quorbel::CommentForm::kUnknown) {
        result.err = Format("cannot convert %s: %s\n", file, quorbel::DescribeCommentFile(status));
        return result;
    }
    result.err = quorbel::DescribeReading(file, status);
    quorbel::ShiftComments(list, request.sources.ShiftOf(file));
    quorbel::ConversionOptions options = quorbel::ConversionOptionsFrom(request.settings, request.newFormat);
    options.layout = request.layout;
    // FILE.ssa is a name the user never typed: a link planted there (an unpacked archive) is refused. A name given
    // with --output is the user's own, link or not.
    options.refuseLinks = request.output.empty();
    if (const quorbel::Outcome converted = quorbel::ConvertCommentList(list, base, options); !converted) {
        result.err += quorbel::CancelRequested() ? Format("cannot convert %s: %s\n", file, "cancelled")
                                                 : Format("cannot write %s.ssa: %s\n", base, converted.Message());
        return result;
    }
    result.ok = true;
    result.out = file + ": " + std::to_string(count) + " comments -> " + base + ".ssa\n";
    return result;
}

// Converts one file and never throws: a fault that escapes the conversion is that file's failure.
FileResult ConvertFileSafely(const std::string& file, const Request& request, quorbel::CommentList& list) {
    const std::string& base = request.output.empty() ? file : request.output;
    try {
        return ConvertFile(file, base, request, list);
    } catch (const std::exception& fault) {
        return {false, "", Format("cannot convert %s: %s\n", file, fault.what())};
    }
}

bool Print(const FileResult& result) {
    std::fputs(result.out.c_str(), stdout);
    std::fputs(result.err.c_str(), stderr);
    std::fflush(stdout);
    return result.ok;
}

// The comments of the file a worker converts; like Comments(), never freed.
quorbel::CommentList& WorkerComments(int worker) {
    static auto* const lists = new std::vector<quorbel::CommentList>(kMostJobs);
    return (*lists)[static_cast<size_t>(worker)];
}

// Converts the files on `jobs` threads; the lines come out in the order of the files, each as soon as every file
// before it is done.
bool ConvertInParallel(const Request& request, int jobs) {
    const size_t files = request.files.size();
    std::vector<std::optional<FileResult>> results(files);
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<size_t> next{0};
    const auto work = [&](int worker) {
        const quorbel::CancelScope cancellable(&gCancelled);
        quorbel::CommentList& list = WorkerComments(worker);
        for (size_t i = next++; i < files; i = next++) {
            FileResult result = ConvertFileSafely(request.files[i], request, list);
            std::lock_guard lock(mutex);
            results[i] = std::move(result);
            finished.notify_all();
        }
    };
    std::vector<std::thread> workers;
    for (int j = 0; j < jobs; ++j) {
        workers.emplace_back(work, j);
    }
    bool allConverted = true;
    for (size_t i = 0; i < files; ++i) {
        std::unique_lock lock(mutex);
        finished.wait(lock, [&] { return results[i].has_value(); });
        const FileResult result = std::move(*results[i]);
        lock.unlock();
        allConverted = Print(result) && allConverted;
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    return allConverted;
}

// A large conversion allocates one text per comment and later reads the texts in play-time order, scattered over
// the heap: with huge pages for the heap a million comments take about a fifth of the page faults and far fewer
// address-translation misses. glibc reads that setting from the environment at start only, so the program starts
// itself once more with it, for large files only (the restart costs a few milliseconds), never over settings the
// user gave (GLIBC_TUNABLES set), and carries on as it is when the restart fails.
void RestartWithHugePagesForLargeFiles(char** argv, const Request& request) {
    constexpr off_t kLargeInput = off_t{32} << 20;
    if (std::getenv("GLIBC_TUNABLES") != nullptr) {
        return;
    }
    off_t total = 0;
    for (const std::string& file : request.files) {
        struct stat info {};
        if (::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            total += info.st_size;
        }
    }
    if (total < kLargeInput || ::setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1", 0) != 0) {
        return;
    }
    ::execv("/proc/self/exe", argv);
    ::unsetenv("GLIBC_TUNABLES");
}

int Run(int argc, char** argv) {
    quorbel::MoveEarlierProgramFiles();  // before anything reads the program folder
    Request request;
    const int status = ParseArguments(argc, argv, request);
    if (status >= 0) {
        return status;
    }
    RestartWithHugePagesForLargeFiles(argv, request);
    InstallStopSignals();
    const int jobs = static_cast<int>(std::min<size_t>(request.jobs, request.files.size()));
    bool allConverted = true;
    if (request.sources.OwnRun()) {
        const quorbel::CancelScope cancellable(&gCancelled);
        quorbel::ConversionOptions options = quorbel::ConversionOptionsFrom(request.settings, request.newFormat);
        options.layout = request.layout;
        allConverted = quorbel::RunSources(request.sources, request.files, request.output, options);
    } else if (jobs > 1) {
        allConverted = ConvertInParallel(request, jobs);
    } else {
        const quorbel::CancelScope cancellable(&gCancelled);
        for (const std::string& file : request.files) {
            if (gCancelled) {
                break;
            }
            allConverted = Print(ConvertFileSafely(file, request, Comments())) && allConverted;
        }
    }
    if (gSignal != 0) {
        std::fprintf(stderr, "quorbel-convert: cancelled\n");
        return 128 + gSignal;
    }
    return allConverted ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& fault) {
        std::fprintf(stderr, "quorbel-convert: %s\n", fault.what());
    } catch (...) {
        std::fprintf(stderr, "quorbel-convert: unknown error\n");
    }
    return 1;
}
