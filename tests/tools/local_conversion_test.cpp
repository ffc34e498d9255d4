// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/local_conversion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/conversion_step.h"
#include "app/layout_options_file.h"
#include "app/task_runner.h"
#include "platform/paths.h"
#include "tasks/task_file.h"
#include "tests/support/convert_fixture.h"
#include "tests/support/recording_window.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/comment_files.h"

namespace quorbel {
namespace {

using testing::CommentFile;
using testing::EventLines;
using testing::ReadFileBytes;
using testing::ScriptText;

// The task conversion of the comment file at path, handed over as the runner hands the downloaded one.
int ConvertTaskFile(Session& state, const std::string& path) {
    // Only the comment file is set on the run. The step's Outcome is mapped to 0 on Ok and -1
    // otherwise, so tests compare it the same way as the other entry points' int results.
    TaskRun run;
    run.commentFile = path;
    return ConvertTaskComments(StepContextOf(state), run, 1).Ok() ? 0 : -1;
}

// Fields are built in declaration order, and state takes window and folder.Path() in its
// constructor. So folder and window must stay declared before state, or Session would receive
// members that are not yet constructed.
class LocalConversion : public ::testing::Test {
  protected:
    LocalConversion() : state(window, folder.Path()) {}

    // Goes from the written bytes to the script text and then to its event lines. The count equals
    // the comments converted: a.xml, with comments at 1.5 and 20, gives 2.
    std::vector<std::string> Events(const std::string& path) { return EventLines(ScriptText(ReadFileBytes(path))); }

    testing::TempFolder folder;
    testing::RecordingWindow window;
    Session state;
};

// b is chosen before a, so every check below expects b first: files run in the order they were
// chosen, not by name.
TEST_F(LocalConversion, ConvertsTheChosenFilesInTheirOrder) {
    const std::string a = folder.Write("a.xml", CommentFile({{"1.5", "first"}, {"20", "second"}}));
    const std::string b = folder.Write("b.xml", CommentFile({{"3", "third"}}));
    window.QueueFilesToOpen({b, a});
    ASSERT_TRUE(QueueLocalFiles(state));
    // Clearing after queuing drops the open-dialog request, so the transcript starts with the
    // conversion's own requests.
    window.ClearTranscript();

    EXPECT_EQ(ConvertLocalFiles(state), 0);

    EXPECT_EQ(Events(a + ".ssa").size(), 2u);
    EXPECT_EQ(Events(b + ".ssa").size(), 1u);
    // The log keeps one block per file, in run order: a start header, the parse line and the
    // saved-to line, each ending in \r\n.
    EXPECT_EQ(window.LastLogShown(), "=========" + b +
                                         " start=========\r\n分析字幕文件成功.\r\n转换好的字幕文件已保存至" + b +
                                         ".ssa\r\n=========" + a + " start=========\r\n分析字幕文件成功.\r\n" +
                                         "转换好的字幕文件已保存至" + a + ".ssa\r\n");
    EXPECT_EQ(window.Requests("caption"),
              (std::vector<std::string>{"caption: " + b + " - 新年快乐", "caption: " + a + " - 新年快乐"}));
    const std::vector<std::string> transcript = window.Transcript();
    // The run first disables controls 1000, 1, 1023 and 1024, in that order. Its last six requests
    // clear the status, reset progress to 0 and re-enable the same four in the same order.
    EXPECT_EQ(std::vector<std::string>(transcript.begin(), transcript.begin() + 4),
              (std::vector<std::string>{"enable 1000 off", "enable 1 off", "enable 1023 off", "enable 1024 off"}));
    EXPECT_EQ(std::vector<std::string>(transcript.end() - 6, transcript.end()),
              (std::vector<std::string>{"status: ", "progress: 0", "enable 1000 on", "enable 1 on", "enable 1023 on",
                                        "enable 1024 on"}));
    EXPECT_EQ(window.Requests("refresh").size(), 6u);
    // The task file is written into the program folder, and the queue is emptied once every file
    // has been converted.
    EXPECT_TRUE(PathExists(TaskFilePath(folder.Path())));
    EXPECT_TRUE(state.localQueue.empty());
}

// A link at FILE.ssa is a file that cannot be created: the conversion never writes through it.
TEST_F(LocalConversion, ABrokenUnwritableOrLinkedFileDoesNotStopTheNext) {
    // The XML breaks off mid-tag, so parsing cannot read a comment out of it.
    const std::string broken = folder.Write("broken.xml", "<information><data><playTime>1</playTime><mess");
    // The parent folder is never created, so writing c.xml.ssa beside it fails.
    const std::string unwritable = folder.File("no such folder/c.xml");
    const std::string linked = folder.Write("linked.xml", CommentFile({{"1", "linked"}}));
    const std::string victim = folder.Write("victim", "the user's own");
    // linked.xml.ssa already exists as a link to victim before the run starts.
    std::filesystem::create_symlink(victim, linked + ".ssa");
    const std::string good = folder.Write("good.xml", CommentFile({{"1", "fine"}}));
    window.QueueFilesToOpen({broken, unwritable, linked, good});
    QueueLocalFiles(state);

    ConvertLocalFiles(state);

    // A file that is no comment file still gives its script, without events.
    EXPECT_NE(ScriptText(ReadFileBytes(broken + ".ssa")).find("[Events]"), std::string::npos);
    EXPECT_TRUE(Events(broken + ".ssa").empty());
    EXPECT_EQ(Events(good + ".ssa").size(), 1u);
    const std::string log = window.LastLogShown();
    // Both failures show the parse line, the conversion error and the unfinished-task line. Each
    // is followed by another header, which shows the run went on to the next file.
    for (const std::string& failed : {unwritable, linked}) {
        EXPECT_NE(log.find("=========" + failed +
                           " start=========\r\n分析字幕文件成功.\r\n转换字幕文件错误.\r\n"
                           "任务没有完成！\r\n========="),
                  std::string::npos)
            << log;
    }
    // The link's target keeps its bytes and the link itself is left in place.
    EXPECT_EQ(ReadFileBytes(victim), "the user's own");
    EXPECT_TRUE(std::filesystem::is_symlink(linked + ".ssa"));
    EXPECT_NE(log.find("转换好的字幕文件已保存至" + broken + ".ssa\r\n"), std::string::npos);
}

// The dialog starts in the save folder, then in the folder of the files chosen last, with no name filled in; a
// cancelled one queues nothing.
TEST_F(LocalConversion, TheDialogStartsWhereFilesWereChosenLast) {
    // With no files queued, the dialog counts as cancelled: QueueLocalFiles returns false and the
    // queue stays empty. The expected requests show it opened in the save folder.
    state.settings.Update([this](AppSettings& settings) { settings.defaultSaveFolder = folder.Path(); });
    EXPECT_FALSE(QueueLocalFiles(state));
    EXPECT_TRUE(state.localQueue.empty());
    const std::string other = folder.File("other");
    // The second call is still shown the save folder; only the third starts in other, the folder
    // of the files just chosen. Its path gets a trailing slash and the filter string pairs
    // descriptions with patterns, ending in ||.
    window.QueueFilesToOpen({other + "/a.xml", other + "/b.xml"});
    EXPECT_TRUE(QueueLocalFiles(state));
    EXPECT_FALSE(QueueLocalFiles(state));
    EXPECT_EQ(
        window.Requests("open dialog"),
        (std::vector<std::string>{"open dialog " + folder.Path() + "/ | XML Files (*.xml)|*.xml|All Files (*.*)|*.*||",
                                  "open dialog " + folder.Path() + "/ | XML Files (*.xml)|*.xml|All Files (*.*)|*.*||",
                                  "open dialog " + other + "/ | XML Files (*.xml)|*.xml|All Files (*.*)|*.*||"}));
}

// Start and the local conversion are claimed one at a time, each holding its controls until it is released; a claim
// refused changes nothing on the window.
TEST_F(LocalConversion, StartAndTheConversionHoldTheirControlsOneAtATime) {
    // While Start is held, a second Start claim and a conversion claim are both refused.
    ASSERT_TRUE(ClaimStart(state));
    EXPECT_FALSE(ClaimStart(state));
    EXPECT_FALSE(ClaimLocalConversion(state));
    ReleaseStart(state);
    ASSERT_TRUE(ClaimLocalConversion(state));
    EXPECT_FALSE(ClaimStart(state));
    EXPECT_FALSE(ClaimLocalConversion(state));
    ReleaseLocalConversion(state);
    // Start toggles only 1 and 1024, while the local conversion toggles 1000, 1, 1023 and 1024.
    // The refused claims add no entries between these.
    EXPECT_EQ(window.Transcript(),
              (std::vector<std::string>{"enable 1 off", "enable 1024 off", "enable 1 on", "enable 1024 on",
                                        "enable 1000 off", "enable 1 off", "enable 1023 off", "enable 1024 off",
                                        "enable 1000 on", "enable 1 on", "enable 1023 on", "enable 1024 on"}));
    // Each release clears its own flag, so after both no claim is held.
    EXPECT_FALSE(state.runnerClaimed);
    EXPECT_FALSE(state.localConversionClaimed);
}

TEST(ConversionStep, ReportsEachStageInTheStatusLine) {
    testing::TempFolder folder;
    testing::RecordingWindow window;
    Session state(window, folder.Path());
    EXPECT_EQ(ConvertTaskFile(state, folder.Write("c.xml", CommentFile({{"1", "x"}}))), 0);
    // Exactly these two status lines are shown, one per stage, in this order.
    EXPECT_EQ(window.Requests("status"),
              (std::vector<std::string>{"status: 正在分析字幕文件...", "status: 正在转换字幕文件..."}));
}

// The options file of the program folder turns the readable layout on for the window's conversions.
TEST(LocalConversionLayout, TheOptionsFileOfTheProgramFolderChoosesTheLayout) {
    testing::TempFolder folder;
    // The options name the readable layout with an 800x600 stage, which the script's PlayResX and
    // PlayResY follow.
    folder.Write("quorbel-options.conf", "layout = readable\nlayout.stage = 800x600\n");
    testing::RecordingWindow window;
    Session state(window, folder.Path());
    const std::string a = folder.Write("a.xml", CommentFile({{"1.5", "first"}}));
    ASSERT_EQ(ConvertTaskFile(state, a), 0);
    EXPECT_NE(ScriptText(ReadFileBytes(a + ".ssa")).find("PlayResX: 800\r\nPlayResY: 600\r\n"), std::string::npos);

    // Turning readable off and saving it, then building a fresh Session on the same folder, shows
    // the choice is read back from the file. The classic layout gives PlayResY 384.
    LayoutOptions classic = LayoutOptionsOf(state.options);
    classic.readable = false;
    ASSERT_TRUE(SaveLayoutOptions(state.options, classic).Ok());
    Session restarted(window, folder.Path());
    ASSERT_EQ(ConvertTaskFile(restarted, a), 0);
    EXPECT_NE(ScriptText(ReadFileBytes(a + ".ssa")).find("PlayResY: 384\r\n"), std::string::npos);
}

TEST(LocalConversionLayout, ReadableStageIsTheVideoBesideUnlessTheOptionsNameOne) {
    // command -v exits nonzero when ffmpeg is not on PATH, so the test is skipped instead of
    // failing.
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    testing::TempFolder folder;
    folder.Write("quorbel-options.conf", "layout = readable\n");
    const std::string a = folder.Write("a.xml", CommentFile({{"1.5", "first"}}));
    // Makes a 0.2 s black 320x176 FLV named a.flv beside a.xml. With no stage in the options, the
    // readable stage is taken from that video.
    const std::string make =
        "ffmpeg -loglevel error -f lavfi -i color=black:s=320x176:d=0.2 -c:v flv '" + folder.File("a.flv") + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    testing::RecordingWindow window;
    Session state(window, folder.Path());
    ASSERT_EQ(ConvertTaskFile(state, a), 0);
    EXPECT_NE(ScriptText(ReadFileBytes(a + ".ssa")).find("PlayResX: 320\r\nPlayResY: 176\r\n"), std::string::npos);

    // A stage named in the options in use, here 640x360, is chosen over the 320x176 video size on
    // the same session.
    LayoutOptions named = LayoutOptionsOf(state.options);
    named.stageWidth = 640;
    named.stageHeight = 360;
    UseLayoutOptions(state.options, named);
    ASSERT_EQ(ConvertTaskFile(state, a), 0);
    EXPECT_NE(ScriptText(ReadFileBytes(a + ".ssa")).find("PlayResX: 640\r\nPlayResY: 360\r\n"), std::string::npos);
}

}  // namespace
}  // namespace quorbel
