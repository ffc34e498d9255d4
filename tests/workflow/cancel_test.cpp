// SPDX-License-Identifier: GPL-3.0-or-later
// Cancelling the task in progress, from the window's flag and from Ctrl+C in quorbel-get: the transfer stops, the
// files the task wrote are removed, and the task waits in the failed list to be queued again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "app/task_runner.h"
#include "demo/demo_content.h"
#include "demo/demo_media.h"
#include "platform/paths.h"
#include "settings/download_options.h"
#include "tests/support/convert_fixture.h"
#include "tests/support/flv_test_files.h"
#include "tests/support/folder_watch.h"
#include "tests/workflow/site_fixture.h"

namespace quorbel {
namespace {

using demo::HttpResponse;

// Files in the folder and its subfolders whose name starts with the prefix.
std::vector<std::string> FilesIn(const std::string& folder, const std::string& prefix = "") {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0) {
            names.push_back(name);
        }
    }
    return names;
}

class Cancel : public ::testing::Test, public testing::SiteFixture {
  protected:
    Cancel() {
        AddVideo("9", testing::CommentFile({{"1", "x"}}));
        // The segment sends part of itself, then nothing: only a cancel ends it before the (long) stall timeout.
        const std::string segment = demo::SyntheticFlv(200, 0);
        server.Serve("/seg/9.flv", HttpResponse::Text(segment, "video/x-flv").StallAfter(segment.size() / 2));
        state.settings.Update([](AppSettings& settings) { settings.downloadVideo = 1; });
    }

    // The segment file is made once the answer's head has come: from then on the body is in transfer.
    void WaitForTheSegment() {
        ASSERT_TRUE(
            testing::WaitForFolder(temp.Path(), [this] { return !FilesIn(temp.Path(), "tivokflvtmp").empty(); }));
        ASSERT_GT(server.RequestCount("/seg/9.flv"), 0);
    }
};

TEST_F(Cancel, TheRunnersFlagEndsTheTaskAndRemovesItsFiles) {
    const SiteConfig slow = [this] {
        SiteConfig site = state.site;
        site.segmentStallTimeoutMs = 600000;
        return site;
    }();
    Session patient(window, programFolder.Path(), slow);
    patient.settings.Set(state.settings.Get());
    TaskRecord task;
    task.pageUrl = PageUrl("9");
    task.saveName = testing::kTitle;
    task.saveFolder = saves.Path();
    patient.tasks.AppendRunning(task);
    TaskRecord waiting = task;
    waiting.pageUrl = PageUrl("10");
    patient.tasks.AppendRunning(waiting);

    std::thread runner([&] { RunTaskQueue(patient); });
    WaitForTheSegment();
    ASSERT_FALSE(FilesIn(temp.Path(), "tivokflvtmp").empty());
    patient.cancelTask = true;
    runner.join();

    const TaskListsData lists = patient.tasks.WithLock([](TaskListsData& l) { return l; });
    ASSERT_GE(lists.failedTasks.size(), 1u);
    EXPECT_EQ(lists.failedTasks[0].pageUrl, PageUrl("9"));
    EXPECT_TRUE(FilesIn(saves.Path()).empty());                // comment file and video
    EXPECT_TRUE(FilesIn(temp.Path(), "tivokflvtmp").empty());  // segments
    EXPECT_NE(window.LastLogShown().find("任务已取消.\r\n任务没有完成！\r\n"), std::string::npos);
    // Only the cancelled task ended so: the runner went on with the next one.
    EXPECT_NE(window.LastLogShown().find("=======" + PageUrl("10") + " start======="), std::string::npos);
}

TEST_F(Cancel, CtrlCEndsQuorbelGetCleanly) {
    const pid_t child = fork();
    if (child == 0) {
        const std::string host = server.HostAndPort();
        execl(QUORBEL_GET_PROGRAM, QUORBEL_GET_PROGRAM, "--server", host.c_str(), "--play-info-host", host.c_str(),
              "--save-folder", saves.Path().c_str(), PageUrl("9").c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    WaitForTheSegment();
    ASSERT_EQ(kill(child, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
    EXPECT_TRUE(FilesIn(saves.Path()).empty());
    EXPECT_TRUE(FilesIn(temp.Path(), "tivokflvtmp").empty());
    EXPECT_TRUE(FilesIn(temp.Path(), "quorbel-work-").empty());  // its working folder went with it
    EXPECT_EQ(server.RequestCount("/seg/9.flv"), 1);             // cancelled, not retried
}

// The remux into MKV comes after every file of the task was whole: a cancel then ends only the remux. A run killed
// in it leaves the new file's part, which the next start removes, and only that: another program's ".part" stays.
class CancelDuringTheRemux : public ::testing::Test, public testing::SiteFixture {
  protected:
    void SetUp() override {
        if (!testing::HaveProgram("ffmpeg")) {
            GTEST_SKIP() << "ffmpeg is needed";
        }
        // Long enough that the remux is still copying when the test acts on its first file.
        std::vector<std::string> segments;
        for (int i = 0; i < 3; ++i) {
            const std::string path = temp.File("segment" + std::to_string(i) + ".flv");
            ASSERT_TRUE(testing::MakeRealFlv(path, 40, i));
            segments.push_back(testing::ReadFileBytes(path));
        }
        demo::InstallDemoSite(server, segments);
    }

    const demo::DemoPage& sample = demo::DemoPages().front();
    std::string Base() const { return saves.File(sample.title); }

    pid_t StartQuorbelGet(const std::vector<std::string>& arguments) {
        const std::string host = server.HostAndPort();
        std::vector<std::string> all = {QUORBEL_GET_PROGRAM, "--server", host, "--play-info-host", host};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const pid_t child = fork();
        if (child == 0) {
            std::vector<char*> argv;
            for (std::string& argument : all) {
                argv.push_back(argument.data());
            }
            argv.push_back(nullptr);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            execv(QUORBEL_GET_PROGRAM, argv.data());
            _exit(127);
        }
        return child;
    }

    // Starts the MKV download of the sample page and waits until the remux is writing its file.
    pid_t StartAndWaitForTheRemux() {
        const pid_t child =
            StartQuorbelGet({"--container", "mkv", "--save-folder", saves.Path(), server.Url(sample.path)});
        EXPECT_TRUE(testing::WaitForFolder(saves.Path(), [this] {
            std::error_code error;
            return std::filesystem::file_size(Base() + ".mkv.part", error) > 0 && !error;
        }));
        return child;
    }

    static int ExitStatus(pid_t child) {
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(CancelDuringTheRemux, TheRunnersFlagKeepsEveryFileAndSaysSo) {
    state.settings.Update([](AppSettings& settings) { settings.downloadVideo = 1; });
    DownloadOptions download;
    download.container = VideoContainer::Mkv;
    state.options.Use(download);
    window.OnStatus([this](const std::string& status) {
        if (status == "正在转换为MKV...") {
            state.cancelTask = true;
        }
    });
    TaskRecord task;
    task.pageUrl = server.Url(sample.path);
    task.saveName = sample.title;
    task.saveFolder = saves.Path();
    state.tasks.AppendRunning(task);

    RunTaskQueue(state);

    EXPECT_TRUE(PathExists(Base() + ".flv"));
    EXPECT_TRUE(PathExists(Base() + ".xml"));
    EXPECT_TRUE(PathExists(Base() + ".xml.ssa"));
    EXPECT_FALSE(PathExists(Base() + ".mkv"));
    EXPECT_FALSE(PathExists(Base() + ".mkv.part"));
    const std::string log = window.LastLogShown();
    EXPECT_NE(log.find("转换为MKV已取消，保留FLV文件\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("失败"), std::string::npos) << log;
    EXPECT_EQ(Lists().finishedTasks.size(), 1u);
}

TEST_F(CancelDuringTheRemux, CtrlCAfterEveryFileWasWholeExitsZero) {
    const pid_t child = StartAndWaitForTheRemux();
    // Held still while the signal is sent, so that it lands in the remux however fast the machine is.
    kill(child, SIGSTOP);
    kill(child, SIGINT);
    kill(child, SIGCONT);
    EXPECT_EQ(ExitStatus(child), 0);
    // The video is there once: the FLV when the signal ended the remux, the MKV on a machine that finished it first.
    EXPECT_NE(PathExists(Base() + ".flv"), PathExists(Base() + ".mkv"));
    EXPECT_TRUE(PathExists(Base() + ".xml"));
    EXPECT_TRUE(PathExists(Base() + ".xml.ssa"));
    EXPECT_FALSE(PathExists(Base() + ".mkv.part"));
}

TEST_F(CancelDuringTheRemux, TheNextStartRemovesOnlyThePartThatAKilledRunLeft) {
    const std::string browsers = saves.Write("clip.mkv.part", "a browser's download");
    const pid_t child = StartAndWaitForTheRemux();
    kill(child, SIGKILL);
    ExitStatus(child);
    ASSERT_TRUE(PathExists(Base() + ".mkv.part"));

    const std::string other = saves.File("next");
    std::filesystem::create_directories(other);
    EXPECT_EQ(ExitStatus(StartQuorbelGet({"--no-video", "--save-folder", other, server.Url(sample.path)})), 0);

    EXPECT_FALSE(PathExists(Base() + ".mkv.part"));
    EXPECT_TRUE(PathExists(Base() + ".flv"));
    EXPECT_EQ(testing::ReadFileBytes(browsers), "a browser's download");
}

}  // namespace
}  // namespace quorbel
