// Cancelling the task in progress, from the window's flag and from Ctrl+C in quorbel-get: the transfer stops, the
// files the task wrote are removed, and the task waits in the failed list to be queued again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "app/task_runner.h"
#include "demo/demo_media.h"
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

}  // namespace
}  // namespace quorbel
