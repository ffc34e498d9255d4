// SPDX-License-Identifier: GPL-3.0-or-later
// The road of a download without a window: a page address through intake and the runner to the subtitle file, the
// moves between the lists, tasks queued again, and updates of a finished task's comments.
#include <gtest/gtest.h>

#include "app/intake.h"
#include "app/task_runner.h"
#include "platform/paths.h"
#include "platform/work_folder.h"
#include "tests/support/convert_fixture.h"
#include "tests/workflow/site_fixture.h"
#include "tools/update_subtitles.h"

namespace quorbel {
namespace {

using testing::CommentFile;
using testing::EventLines;
using testing::ReadFileBytes;
using testing::ScriptText;

// Each test starts from SiteFixture's site and lists; Queued makes a task with only the page
// address set, so its name, folder and part addresses come from whoever resolves the page, intake
// or the runner.
class DownloadRoad : public ::testing::Test, public testing::SiteFixture {
  protected:
    TaskRecord Queued(const std::string& id) {
        TaskRecord task;
        task.pageUrl = PageUrl(id);
        return task;
    }
    std::string Saved(const std::string& name) { return saves.File(name); }
};

TEST_F(DownloadRoad, PageAddressEndsAsAFinishedTaskWithItsFiles) {
    state.settings.Update([](AppSettings& settings) { settings.downloadVideo = 1; });
    AddVideo("1001", CommentFile({{"1", "one"}, {"20", "two"}}));
    // The window answers intake's name prompt with this title, and the check below shows intake
    // asked exactly once, naming the page and that title.
    window.QueueSaveName(testing::kTitle);
    ASSERT_TRUE(IntakeTask(state, PageUrl("1001")));
    EXPECT_EQ(window.Requests("confirm name"),
              std::vector<std::string>{"confirm name " + PageUrl("1001") + ": " + testing::kTitle});

    // The run returns 0 here, with its one task finished.
    EXPECT_EQ(RunTaskQueue(state), 0);

    const TaskListsData lists = Lists();
    ASSERT_EQ(lists.finishedTasks.size(), 1u);
    EXPECT_TRUE(lists.runningTasks.empty() && lists.failedTasks.empty());
    const TaskRecord& task = lists.finishedTasks[0];
    EXPECT_EQ(task.saveName, testing::kTitle);
    EXPECT_EQ(task.partUrls, std::vector<std::string>{server.Url("/seg/1001.flv")});
    EXPECT_EQ(task.commentUrl, "http://" + server.HostAndPort() + "/newflvplayer/xmldata/1001/comment_on.xml?r=1");
    const std::string comments = Saved(testing::kTitle + ".xml");
    EXPECT_EQ(EventLines(ScriptText(ReadFileBytes(comments + ".ssa"))).size(), 2u);
    const std::string video = Saved(testing::kTitle + ".flv");
    EXPECT_EQ(ReadFileBytes(video).substr(0, 3), "FLV");
    // The whole log is compared, so its order is part of the test: comments saved, FLV downloaded
    // and saved, then analysis and the converted script, each line ended by CR LF.
    EXPECT_EQ(window.LastLogShown(), "=======" + PageUrl("1001") + " start=======\r\n字幕文件已保存至" + comments +
                                         "\r\n正在下载FLV...\r\nFLV文件已保存至" + video +
                                         "\r\n分析字幕文件成功.\r\n转换好的字幕文件已保存至" + comments + ".ssa\r\n");
    // One timer start and one stop for the whole run, in that order.
    EXPECT_EQ(window.Requests("timer"), (std::vector<std::string>{"timer start", "timer stop"}));
    EXPECT_GT(state.reporting.BytesReceived(), 0u);
    EXPECT_EQ(window.LastCaption(), testing::kTitle + " - 新年快乐");
    // Intake resolved the page; the runner did not need to.
    EXPECT_EQ(server.RequestCount("/v/av1001/"), 1);
    // The lists read back from file must match the ones in memory, and none of the other two lists
    // may hold a task.
    const TaskListsData file = FileLists();
    EXPECT_EQ(file.finishedTasks, lists.finishedTasks);
    EXPECT_TRUE(file.runningTasks.empty() && file.failedTasks.empty());
}

TEST_F(DownloadRoad, FailedResolutionLandsInTheFailedListAndTheRunGoesOn) {
    AddVideo("1", CommentFile({{"1", "a"}}));
    AddVideo("3", CommentFile({{"1", "c"}}));
    // Only ids 1 and 3 get a video, so id 2's page answers 404 and fails between two tasks that
    // still finish.
    for (const char* id : {"1", "2", "3"}) {
        state.tasks.AppendRunning(Queued(id));
    }
    RunTaskQueue(state);

    const TaskListsData lists = Lists();
    EXPECT_TRUE(lists.runningTasks.empty());
    ASSERT_EQ(lists.finishedTasks.size(), 2u);
    EXPECT_EQ(lists.finishedTasks[0].pageUrl, PageUrl("1"));
    EXPECT_EQ(lists.finishedTasks[1].pageUrl, PageUrl("3"));
    ASSERT_EQ(lists.failedTasks.size(), 1u);
    const TaskRecord& failed = lists.failedTasks[0];
    EXPECT_EQ(failed.pageUrl, PageUrl("2"));
    // Resolution failed before any part address was found, yet the failed task still carries both
    // its start and end time.
    EXPECT_TRUE(failed.partUrls.empty());
    EXPECT_FALSE(failed.startTime.empty());
    EXPECT_FALSE(failed.endTime.empty());
    // The log says why: the page answered 404.
    EXPECT_NE(
        window.LastLogShown().find("=======" + PageUrl("2") + " start=======\r\nurl解析出错：网页返回了错误 404（" +
                                   PageUrl("2") + "）\r\n任务没有完成！\r\n"),
        std::string::npos)
        << window.LastLogShown();
    // Both finished tasks were saved under the same title: the second one under the renamed name.
    EXPECT_NE(lists.finishedTasks[1].saveName, testing::kTitle);
    const TaskListsData file = FileLists();
    EXPECT_EQ(file.finishedTasks, lists.finishedTasks);
    EXPECT_EQ(file.failedTasks, lists.failedTasks);
}

// The first run finishes 7 and fails 8, whose page does not exist yet; each page is fetched once.
TEST_F(DownloadRoad, FinishedTaskQueuedAgainIsNotResolvedAgainButAFailedOneIs) {
    AddVideo("7", CommentFile({{"1", "a"}}));
    state.tasks.AppendRunning(Queued("7"));
    state.tasks.AppendRunning(Queued("8"));
    RunTaskQueue(state);
    ASSERT_EQ(Lists().failedTasks.size(), 1u);
    EXPECT_EQ(server.RequestCount("/v/av7/"), 1);
    EXPECT_EQ(server.RequestCount("/v/av8/"), 1);

    // From here the site serves 8 too, so its second try can finish.
    AddVideo("8", CommentFile({{"1", "b"}}));
    IntakeTask(state, PageUrl("7"));
    IntakeTask(state, PageUrl("8"));
    // Both addresses are already in a list, so intake asks an OK/Cancel question for each; both
    // were queued again, as the two finished tasks below show.
    EXPECT_EQ(window.Requests("message[OKCancel").size(), 2u);
    RunTaskQueue(state);

    // Page 7 is not fetched a second time, since its finished record already holds what resolution
    // found; page 8, failed before, is fetched again.
    EXPECT_EQ(server.RequestCount("/v/av7/"), 1);
    EXPECT_EQ(server.RequestCount("/v/av8/"), 2);
    const TaskListsData lists = Lists();
    ASSERT_EQ(lists.finishedTasks.size(), 2u);
    EXPECT_TRUE(lists.failedTasks.empty());
    EXPECT_EQ(lists.finishedTasks[0].pageUrl, PageUrl("7"));
    EXPECT_EQ(lists.finishedTasks[1].pageUrl, PageUrl("8"));
}

// Worked example: the first download saves comments at 1 and 20. The first update's server file
// holds 20 and 40, so [1] merges to 1, 20, 40 (3 events). The second holds 40 and 60, so [2]
// merges to 1, 20, 40, 60 (4 events). The first script keeps its 2.
TEST_F(DownloadRoad, TwoUpdatesWriteNumberedVersionsWithEveryCommentOnce) {
    AddVideo("9", CommentFile({{"1", "a"}, {"20", "b"}}));
    state.tasks.AppendRunning(Queued("9"));
    RunTaskQueue(state);
    ASSERT_EQ(Lists().finishedTasks.size(), 1u);
    // UpdateSubtitles works on the finished task in the selected row, here the only one.
    window.SetSelectedFinishedRow(0);

    SetComments("9", CommentFile({{"20", "b"}, {"40", "c"}}));
    EXPECT_EQ(UpdateSubtitles(state), 0);
    SetComments("9", CommentFile({{"40", "c"}, {"60", "d"}}));
    EXPECT_EQ(UpdateSubtitles(state), 0);

    const std::string base = Saved(testing::kTitle);
    EXPECT_EQ(EventLines(ScriptText(ReadFileBytes(base + ".[1].ssa"))).size(), 3u);
    EXPECT_EQ(EventLines(ScriptText(ReadFileBytes(base + ".[2].ssa"))).size(), 4u);
    EXPECT_EQ(EventLines(ScriptText(ReadFileBytes(base + ".xml.ssa"))).size(), 2u);
    // The freshly downloaded comments are kept in the work folder under the title with "_new.xml".
    EXPECT_TRUE(PathExists(JoinPath(WorkFolder(), testing::kTitle + "_new.xml")));
    // Each of the two updates shows its success once, in an owned OK message.
    EXPECT_EQ(window.Requests("message"), (std::vector<std::string>{"message[OK,owned] 成功: 转换新字幕成功",
                                                                    "message[OK,owned] 成功: 转换新字幕成功"}));
}

}  // namespace
}  // namespace quorbel
