// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/task_download.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/session.h"
#include "demo/http_server.h"
#include "platform/paths.h"
#include "tests/support/recording_window.h"
#include "tests/support/temp_folder.h"

namespace quorbel {
namespace {

using demo::HttpResponse;
using demo::HttpServer;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// The comment file is served with LF line endings; the saved copy is expected to have CRLF
// endings.
const std::string kComments = "<i>\n<d p=\"1,1,25,1,1,0,a,1\">hi</d>\n</i>\n";
// "(09-12-31 23_05_07)" as a regular expression.
const std::string kStamp = R"(\([0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]_[0-9][0-9]_[0-9][0-9]\))";

// The fixture serves the comment file from a local HTTP server, points the task at it, and creates
// the save folder in advance.
class DownloadTaskFilesTest : public ::testing::Test {
  protected:
    // The site configuration sets a 10000 ms stall timeout.
    DownloadTaskFilesTest() : state(window, folder.Path(), Site()) {
        // With downloadVideo set to 0, the step stops after saving the comment file.
        state.settings.Update([](AppSettings& s) { s.downloadVideo = 0; });
        server.Serve("/comment.xml", HttpResponse::Text(kComments, "text/xml"));
        task.pageUrl = "http://127.0.0.1/v/av1/";
        task.saveFolder = folder.File("videos");
        task.saveName = "Name";
        task.commentUrl = server.Url("/comment.xml");
        std::filesystem::create_directory(task.saveFolder);
    }

    static SiteConfig Site() {
        SiteConfig site;
        site.stallTimeoutMs = 10000;
        return site;
    }

    // Reads the raw bytes of a file inside the task's save folder.
    std::string Saved(const std::string& name) { return testing::ReadFileBytes(task.saveFolder + "/" + name); }

    // The step over a run of the task: the task as the step left it and the comment file it recorded come back.
    int Download(TaskRecord& t) {
        // The run holds its own copy of the task. The step changes run.task, and that copy is
        // written back so tests can see renames.
        TaskRun run{t};
        const Outcome outcome = DownloadTaskFiles(StepContextOf(state), run);
        t = run.task;
        commentFile = run.commentFile;
        kind = outcome.Kind();
        // Maps the outcome to 0 or -1 and keeps its kind for the test that checks kinds.
        return outcome.Ok() ? 0 : -1;
    }

    HttpServer server;
    testing::TempFolder folder;
    testing::RecordingWindow window;
    Session state;
    TaskRecord task;
    std::string commentFile;
    OutcomeKind kind = OutcomeKind::Ok;
};

TEST_F(DownloadTaskFilesTest, SavesTheCommentFileAndStopsWithoutVideo) {
    EXPECT_EQ(Download(task), 0);
    const std::string path = task.saveFolder + "/Name.xml";
    // Each of the three LF line ends has become CRLF.
    EXPECT_EQ(Saved("Name.xml"), "<i>\r\n<d p=\"1,1,25,1,1,0,a,1\">hi</d>\r\n</i>\r\n");
    EXPECT_EQ(commentFile, path);
    EXPECT_EQ(state.reporting.LogText(), "字幕文件已保存至" + path + "\r\n");
    EXPECT_THAT(window.Transcript(),
                ElementsAre("status: 正在下载字幕文件...", "progress: 0", "log: 字幕文件已保存至" + path + "\r\n"));
    EXPECT_EQ(task.saveName, "Name");
}

TEST_F(DownloadTaskFilesTest, AnExistingFileGivesTheNameAStamp) {
    const std::string old = task.saveFolder + "/Name.xml";
    // An empty file already at the target name forces a rename.
    folder.Write("videos/Name.xml", "");
    EXPECT_EQ(Download(task), 0);
    // The stamp is appended to the original name.
    EXPECT_THAT(task.saveName, MatchesRegex("Name" + kStamp));
    const std::string renamed = task.saveFolder + "/" + task.saveName + ".xml";
    EXPECT_EQ(commentFile, renamed);
    // The existing file is left untouched.
    EXPECT_EQ(Saved("Name.xml"), "");
    // Each of the three line ends gains a CR, so the saved size is three bytes larger than the
    // served text.
    EXPECT_EQ(Saved(task.saveName + ".xml").size(), kComments.size() + 3);
    EXPECT_EQ(state.reporting.LogText(), "Warning: file " + old + " is exsit...file " + old + " is renameto " +
                                             renamed + "\r\n字幕文件已保存至" + renamed + "\r\n");
    // The rename happens without fetching again: only one request reaches the server.
    EXPECT_EQ(server.RequestCount("/comment.xml"), 1);
}

TEST_F(DownloadTaskFilesTest, ANameThatIsNoPlainFileNameBecomesTheStampAlone) {
    // The names contain, in turn, a parent-folder step, a control byte, and a path separator.
    for (const std::string name : {"../escape",
                                   "a\x01"
                                   "b",
                                   "x/y"}) {
        TaskRecord t = task;
        t.saveName = name;
        state.reporting.ClearLog();
        EXPECT_EQ(Download(t), 0) << name;
        // The stamp replaces the whole name.
        EXPECT_THAT(t.saveName, MatchesRegex(kStamp)) << name;
        const std::string bad = JoinPath(task.saveFolder, name + ".xml");
        EXPECT_THAT(state.reporting.LogText(),
                    ::testing::StartsWith("Warning: file " + bad + " cannot be created...file " + bad +
                                          " is renameto " + task.saveFolder + "/" + t.saveName + ".xml\r\n"));
        // The stamped file is removed so the next case cannot collide with it.
        std::filesystem::remove(task.saveFolder + "/" + t.saveName + ".xml");
    }
    // The "../escape" name wrote nothing outside the save folder.
    EXPECT_FALSE(std::filesystem::exists(folder.File("escape.xml")));
}

TEST_F(DownloadTaskFilesTest, AMissingFolderIsCreatedOnYes) {
    // Three folder levels are missing; the default answer to the question creates them.
    task.saveFolder = folder.File("a/b/c");
    EXPECT_EQ(Download(task), 0);
    EXPECT_TRUE(std::filesystem::exists(task.saveFolder + "/Name.xml"));
    // The question is a Yes/No box with no owner.
    EXPECT_EQ(window.Requests("message"),
              std::vector<std::string>{"message[YesNo,no owner] 一定要选是，否则保存不了视频字幕我可不负责哦~: " +
                                       task.saveFolder + " 路径不存在，将要创建 "});
}

TEST_F(DownloadTaskFilesTest, AFolderThatCannotBeMadeIsReportedAndTheNamingLoopEnds) {
    // A plain file sits where a folder is needed, so the folder cannot be created.
    folder.Write("file", "x");
    task.saveFolder = folder.File("file/sub");
    EXPECT_EQ(Download(task), -1);
    const auto boxes = window.Requests("message");
    ASSERT_EQ(boxes.size(), 2u);
    // The second box is the notice that folder creation failed.
    EXPECT_EQ(boxes[1], "message[OK,no owner] 告诉你一个不幸的消息。。: 文件夹创建失败，请手动建立！");
    // One try under the old name and three under new ones, then the failure lines.
    EXPECT_EQ(server.RequestCount("/comment.xml"), 4);
    // The log ends with the last file name tried, followed by the failure line.
    EXPECT_THAT(state.reporting.LogText(), ::testing::EndsWith(".xml\r\n下载字幕文件失败.\r\n"));
    // No comment file is recorded when the step fails.
    EXPECT_EQ(commentFile, "");
}

TEST_F(DownloadTaskFilesTest, NoToTheFolderQuestionCreatesNothing) {
    task.saveFolder = folder.File("never");
    // Answering No means the folder is not created.
    window.QueueAnswer(MessageAnswer::No);
    EXPECT_EQ(Download(task), -1);
    EXPECT_FALSE(std::filesystem::exists(task.saveFolder));
    EXPECT_EQ(window.Requests("message").size(), 1u);
    // Even after the refusal, the name has been replaced by the stamp alone.
    EXPECT_THAT(task.saveName, MatchesRegex(kStamp));
}

TEST_F(DownloadTaskFilesTest, TransferFailuresFailTheStep) {
    // The server refuses the connection.
    server.Serve("/down", HttpResponse::Refuse());
    task.commentUrl = server.Url("/down");
    EXPECT_EQ(Download(task), -1);
    EXPECT_EQ(state.reporting.LogText(), "连接服务器失败.\r\n下载字幕文件失败.\r\n");
    // A refused connection shows exactly one box.
    EXPECT_EQ(window.Requests("message").size(), 1u);

    state.reporting.ClearLog();
    // A scheme other than http fails without a box, and the task keeps its name.
    task.commentUrl = "ftp://127.0.0.1/comment.xml";
    EXPECT_EQ(Download(task), -1);
    EXPECT_EQ(state.reporting.LogText(), "下载字幕文件失败.\r\n");
    EXPECT_EQ(task.saveName, "Name");
}

// Each way the step fails has its kind, for the runner and quorbel-get to branch on: a transfer given up after the
// retry box was shown, one that failed without a box, and a folder where no name can be written.
TEST_F(DownloadTaskFilesTest, EachFailureHasItsKind) {
    server.Serve("/down", HttpResponse::Refuse());
    // The plain file blocks the folder used by the "no folder" case.
    folder.Write("file", "x");
    const struct {
        const char* name;
        std::string commentUrl;
        std::string saveFolder;
        OutcomeKind kind;
    } cases[] = {
        {"refused", server.Url("/down"), task.saveFolder, OutcomeKind::Reported},
        {"no http", "ftp://127.0.0.1/comment.xml", task.saveFolder, OutcomeKind::Network},
        {"no folder", server.Url("/comment.xml"), folder.File("file/sub"), OutcomeKind::CannotWrite},
        {"saved", server.Url("/comment.xml"), task.saveFolder, OutcomeKind::Ok},
    };
    for (const auto& c : cases) {
        TaskRecord t = task;
        t.commentUrl = c.commentUrl;
        t.saveFolder = c.saveFolder;
        // Each case starts from a copy of the fixture's task, so the cases do not affect one
        // another.
        Download(t);
        EXPECT_EQ(kind, c.kind) << c.name;
    }
}

}  // namespace
}  // namespace quorbel
