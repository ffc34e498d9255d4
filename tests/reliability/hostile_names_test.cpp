// SPDX-License-Identifier: GPL-3.0-or-later
// Page titles become save names. Whatever a title holds, the files of its task stay inside the save folder, no
// shell ever runs what it says, and the task file keeps every task in its place.
#include <spawn.h>
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/session_task_file.h"
#include "app/task_download.h"
#include "demo/http_server.h"
#include "platform/reencode_script.h"
#include "tests/support/recording_window.h"
#include "tests/support/temp_folder.h"

namespace quorbel {
namespace {

using demo::HttpResponse;
using demo::HttpServer;
using testing::RecordingWindow;
using testing::TempFolder;

// "(09-12-31 23_05_07)" as a regular expression.
const std::string kStamp = R"(\([0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]_[0-9][0-9]_[0-9][0-9]\))";

std::string LongTitle() {
    std::string title;
    while (title.size() < 300)
        title += "长";  // 3 bytes each: past the 255 bytes a file name may have
    return title;
}

struct Title {
    const char* name;
    std::string title;
    bool keptAsName;  // a plain file name is kept; any other becomes the rename stamp
};

const std::vector<Title>& Titles() {
    static const std::vector<Title> titles = {
        {"slash", "a/b", false},
        {"parent folders", "../../escape", false},
        {"two dots alone", "..", false},  // "...xml" would be a hidden file
        {"leading dash", "-rf --no-preserve-root", true},
        {"quotes", "it's \"quoted\"", true},
        {"command substitution", "$(touch pwned)", true},
        {"backticks", "`touch pwned`", true},
        {"line feed", "first\nsecond", false},
        {"carriage return", "first\rsecond", false},
        {"300 bytes", LongTitle(), false},
    };
    return titles;
}

// Every file below the root, as paths relative to it.
std::vector<std::string> FilesBelow(const std::string& root) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file())
            files.push_back(std::filesystem::relative(entry.path(), root).string());
    }
    return files;
}

TEST(HostileNames, TheCommentFileStaysInTheSaveFolder) {
    HttpServer server;
    server.Serve("/comment.xml", HttpResponse::Text("<i><d p=\"1,1,25,1,1,0,a,1\">hi</d></i>", "text/xml"));
    TempFolder root;
    std::filesystem::create_directories(root.File("save/folder"));
    RecordingWindow window;
    SiteConfig site;
    site.stallTimeoutMs = 1000;
    Session state(window, root.File("program"), site);
    state.settings.Update([](AppSettings& s) { s.downloadVideo = 0; });

    for (const Title& title : Titles()) {
        SCOPED_TRACE(title.name);
        TaskRecord task;
        task.pageUrl = "http://127.0.0.1/v/av1/";
        task.saveFolder = root.File("save/folder");
        task.saveName = title.title;
        task.commentUrl = server.Url("/comment.xml");
        TaskRun run{task};
        ASSERT_TRUE(DownloadTaskFiles(StepContextOf(state), run).Ok());
        task = run.task;
        if (title.keptAsName) {
            EXPECT_EQ(task.saveName, title.title);
        } else {
            EXPECT_THAT(task.saveName, ::testing::MatchesRegex(kStamp));
        }
        EXPECT_EQ(run.commentFile, task.saveFolder + "/" + task.saveName + ".xml");
        for (const std::string& file : FilesBelow(root.Path())) {
            EXPECT_EQ(file.rfind("save/folder/", 0), 0u) << file;
            EXPECT_EQ(file.find('/', std::string("save/folder/").size()), std::string::npos) << file;
        }
        // Two titles that became the same stamp in the same second must not meet the first's file.
        for (const std::string& file : FilesBelow(root.Path()))
            std::filesystem::remove(root.File(file));
    }
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(HostileNames, TheTaskFileKeepsEveryTaskInItsPlace) {
    TempFolder root;
    RecordingWindow window;
    Session state(window, root.Path());
    TaskListsData lists;
    for (const Title& title : Titles()) {
        TaskRecord task;
        task.pageUrl = "http://127.0.0.1/v/" + title.title;
        task.saveName = title.title;
        task.saveFolder = "/save/" + title.title;
        task.partUrls = {"http://s/" + title.title + ".flv"};
        task.commentUrl = "http://c/1.xml";
        task.playerKind = 1;
        lists.finishedTasks.push_back(task);
        lists.failedTasks.push_back(task);
    }
    state.tasks.WithLock([&](TaskListsData& held) { held = lists; });
    CommitTaskLists(state);

    TaskListsData read;
    ASSERT_TRUE(ReadTaskFile(TaskFilePath(root.Path()), read));
    ASSERT_EQ(read.finishedTasks.size(), lists.finishedTasks.size());
    ASSERT_EQ(read.failedTasks.size(), lists.failedTasks.size());
    EXPECT_TRUE(read.runningTasks.empty());
    for (size_t i = 0; i < lists.finishedTasks.size(); ++i) {
        // A line break inside a value becomes a space; everything else is kept byte for byte.
        TaskRecord expected = lists.finishedTasks[i];
        for (std::string* field :
             {&expected.pageUrl, &expected.saveName, &expected.saveFolder, &expected.partUrls[0]}) {
            std::replace(field->begin(), field->end(), '\n', ' ');
            std::replace(field->begin(), field->end(), '\r', ' ');
        }
        EXPECT_EQ(read.finishedTasks[i], expected) << Titles()[i].name;
        EXPECT_EQ(read.failedTasks[i], expected) << Titles()[i].name;
    }
}

// Runs the script as the program runs it, with /bin/sh, and waits for it.
int RunScript(const std::string& scriptPath) {
    std::string shell = "/bin/sh";
    std::vector<char*> argv = {shell.data(), const_cast<char*>(scriptPath.c_str()), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HostileNames, TheReencodingScriptPassesEveryPathAsOneWordAndRunsNothingElse) {
    // Sources and the final file named after each title that can name a file: the join takes them from the
    // user's files, the video download from the save name. A stand-in ffmpeg records its arguments and writes
    // its output file.
    TempFolder root;
    std::filesystem::create_directories(root.File("temp"));
    std::filesystem::create_directories(root.File("save"));
    const std::string log = root.File("ffmpeg.log");
    const std::string ffmpeg = root.Write("ffmpeg", "#!/bin/sh\nprintf '%s\\0' -call- \"$@\" >> " + ShellQuote(log) +
                                                        "\nfor last; do :; done\nprintf video > \"$last\"\n");
    std::filesystem::permissions(ffmpeg, std::filesystem::perms::owner_all);

    ReencodeJob job;
    std::vector<std::string> expected;
    const std::vector<std::string> options = {"-c:v", "mpeg2video", "-qmin", "1", "-q:v", "1", "-strict", "unofficial"};
    const auto call = [&](const std::string& input, const std::string& output) {
        expected.insert(expected.end(), {"-call-", "-i", input});
        expected.insert(expected.end(), options.begin(), options.end());
        expected.insert(expected.end(), {"-y", output});
    };
    for (const Title& title : Titles()) {
        if (title.title.find('/') != std::string::npos || title.title.size() > 200)
            continue;
        const std::string source = root.Write("temp/" + title.title + ".flv", "not flv");
        job.sources.push_back(source);
        call(source, source + ".mpg");
    }
    job.finalFile = root.File("save/" + Titles()[5].title + " `id` '$HOME'\n.mpg");
    job.workingFolder = root.File("temp");
    job.scriptPath = root.File("temp/tivokflvtmp.sh");
    job.ffmpeg = ffmpeg;
    call("all.mpg", job.finalFile);
    ASSERT_GE(job.sources.size(), 6u);

    WriteReencodeScript(job);
    ASSERT_EQ(RunScript(job.scriptPath), 0) << ReencodeScriptText(job);

    std::ifstream in(log, std::ios::binary);
    std::vector<std::string> arguments;
    for (std::string argument; std::getline(in, argument, '\0');)
        arguments.push_back(argument);
    EXPECT_EQ(arguments, expected);
    EXPECT_EQ(testing::ReadFileBytes(job.finalFile), "video");
    // The intermediates and the script deleted themselves; nothing else was made anywhere.
    std::vector<std::string> files = FilesBelow(root.Path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> wanted = {"ffmpeg", "ffmpeg.log",
                                       std::filesystem::relative(job.finalFile, root.Path()).string()};
    for (const std::string& source : job.sources) {
        wanted.push_back(std::filesystem::relative(source, root.Path()).string());
    }
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(files, wanted);
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

}  // namespace
}  // namespace quorbel
