// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/intake.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/task_steps.h"
#include "platform/paths.h"
#include "tasks/task_file.h"
#include "tests/app/fake_steps.h"
#include "tests/support/recording_window.h"
#include "tests/support/temp_folder.h"

namespace quorbel {
namespace {

using testing::FakeSteps;
using testing::MakeTask;

class Intake : public ::testing::Test {
  protected:
    // The session is built from the window and the folder, so those two members must be declared
    // before state, as they are. Setting the server address here lets a test check that the
    // resolve step receives it unchanged.
    Intake() : state(window, folder.Path()) {
        AppSettings settings;
        settings.serverAddress = "comments.example:81";
        state.settings.Set(settings);
    }

    // Returns a copy taken under the lists' lock, so each assertion reads one consistent snapshot
    // rather than the live lists.
    TaskListsData Lists() {
        return state.tasks.WithLock([](TaskListsData& lists) { return lists; });
    }
    // Builds the transcript line the recording window writes for an owned message box. For
    // example, Owned("Cap", "x") gives "message[OK,owned] Cap: x", and a caller can pass another
    // button set in place of OK.
    std::string Owned(const std::string& caption, const std::string& text, const char* buttons = "OK") {
        return std::string("message[") + buttons + ",owned] " + caption + ": " + text;
    }
    // A commit is recognised by its refresh requests in the window's transcript, and any refresh
    // entry counts.
    bool Committed() { return !window.Requests("refresh").empty(); }

    testing::TempFolder folder;
    testing::RecordingWindow window;
    Session state;
    FakeSteps fake;
};

TEST_F(Intake, RefusesTextWithoutLowerCaseScheme) {
    // The four cases are empty text, an upper-case scheme, a scheme other than http, and no scheme
    // at all. Each one must be refused with the same owned message.
    for (const char* text : {"", "HTTP://site/v/1", "https://site/v/1", "site/v/1"}) {
        // Cleared for each case so that the comparison sees only the box raised by that case.
        window.ClearTranscript();
        EXPECT_FALSE(IntakeTask(state, text, fake.Steps())) << text;
        EXPECT_EQ(window.Transcript(), std::vector<std::string>{Owned(ApplicationName(), "插入姿势不对")}) << text;
    }
    // Refused text never reaches the resolve step and never lands in the running list.
    EXPECT_EQ(fake.resolveCalls, 0);
    EXPECT_TRUE(Lists().runningTasks.empty());
}

TEST_F(Intake, QueuesANewAddressWholeUnderTheConfirmedName) {
    // The surrounding words and the trailing space are kept, because the test expects the whole
    // input as the record's page address, not just the address found inside it.
    const std::string text = "see http://site/v/1 ";
    window.QueueSaveName("my name");
    EXPECT_TRUE(IntakeTask(state, text, fake.Steps()));

    // The resolve step received the server address set in the fixture.
    EXPECT_EQ(fake.lastServer, "comments.example:81");
    const auto lists = Lists();
    ASSERT_EQ(lists.runningTasks.size(), 1u);
    EXPECT_EQ(lists.runningTasks[0].pageUrl, text);
    EXPECT_EQ(lists.runningTasks[0].saveName, "my name");
    // The fake resolution gives two segment addresses for a page it can resolve.
    EXPECT_EQ(lists.runningTasks[0].partUrls.size(), 2u);
    // The name box shows the whole input text and the proposed title from the resolution.
    EXPECT_EQ(window.Requests("confirm name"), std::vector<std::string>{"confirm name " + text + ": title of 1 "});
    // There is one refresh per list, in the order running, finished, failed.
    EXPECT_EQ(window.Requests("refresh"),
              (std::vector<std::string>{"refresh running", "refresh finished", "refresh failed"}));
    // The commit also writes the task file into the session folder.
    EXPECT_TRUE(PathExists(TaskFilePath(folder.Path())));
}

TEST_F(Intake, CancelledNameStillQueuesUnderTheProposedName) {
    // Cancelling the name box falls back to the proposed title instead of dropping the task.
    window.QueueCancelName();
    IntakeTask(state, "http://site/v/2", fake.Steps());
    ASSERT_EQ(Lists().runningTasks.size(), 1u);
    EXPECT_EQ(Lists().runningTasks[0].saveName, "title of 2");
}

TEST_F(Intake, UnresolvablePageIsReportedAndNotQueued) {
    // The call returns true: the text passed the scheme check even though its resolution failed.
    EXPECT_TRUE(IntakeTask(state, "http://site/fail", fake.Steps()));
    EXPECT_EQ(window.Requests("message"),
              std::vector<std::string>{
                  Owned(ApplicationName(), "url解析出错，不能被添加，请检查服务器IP设置以及地址栏填写是否有误！")});
    EXPECT_TRUE(window.Requests("confirm").empty());
    EXPECT_TRUE(Lists().runningTasks.empty());
    // The lists are committed even though nothing was added.
    EXPECT_TRUE(Committed());
}

TEST_F(Intake, AddressAlreadyQueuedChangesNothingSilently) {
    // The address is already in the running list, so intake stops before resolving and shows no
    // box.
    state.tasks.AppendRunning(MakeTask("http://site/v/3", "three"));
    IntakeTask(state, "http://site/v/3", fake.Steps());
    EXPECT_TRUE(window.Requests("message").empty());
    EXPECT_EQ(Lists().runningTasks.size(), 1u);
    EXPECT_EQ(fake.resolveCalls, 0);
    EXPECT_TRUE(Committed());
}

// A finished or failed task asked for again: OK moves its whole record to the end of the running list, Cancel
// leaves every list as it was.
TEST_F(Intake, OffersToDownloadAFinishedOrFailedTaskAgain) {
    // There is one case for each combination of source list and answer.
    struct Case {
        bool finished;
        MessageAnswer answer;
        const char* question;
    };
    const Case cases[] = {
        {true, MessageAnswer::Ok, "任务已完成，是否重新下载？"},
        {true, MessageAnswer::Cancel, "任务已完成，是否重新下载？"},
        {false, MessageAnswer::Ok, "任务以前下载出错被中断，是否重新下载？"},
        {false, MessageAnswer::Cancel, "任务以前下载出错被中断，是否重新下载？"},
    };
    for (const Case& c : cases) {
        // A fresh window and session for each case keeps queued answers and transcripts from
        // carrying over into the next case.
        testing::RecordingWindow caseWindow;
        Session caseState(caseWindow, folder.Path());
        // A record with a segment address goes to the finished list, and one without goes to the
        // failed list, to match the case.
        const TaskRecord old = MakeTask("http://site/v/4", "four",
                                        c.finished ? std::vector<std::string>{"s0"} : std::vector<std::string>{});
        const TaskRecord other = MakeTask("http://site/v/5", "five");
        // This pointer to a member picks which list the case fills, so one loop body serves both
        // the finished and the failed case.
        const auto from = c.finished ? &TaskListsData::finishedTasks : &TaskListsData::failedTasks;
        // The other record sits before old in the list, so the check can show that only old's
        // entry is affected.
        caseState.tasks.WithLock([&](TaskListsData& lists) { (lists.*from) = {other, old}; });
        // Because a running task is already present, the test can see that old is appended after
        // it rather than placed first.
        caseState.tasks.AppendRunning(MakeTask("http://site/v/6", "six"));
        // The queued answer is what the next message box returns.
        caseWindow.QueueAnswer(c.answer);

        IntakeTask(caseState, "http://site/v/4", fake.Steps());

        const auto lists = caseState.tasks.WithLock([](TaskListsData& l) { return l; });
        // The question box is owned and uses the task's save name as its caption.
        EXPECT_EQ(caseWindow.Requests("message"),
                  std::vector<std::string>{"message[OKCancel,owned] four: " + std::string(c.question)});
        if (c.answer == MessageAnswer::Ok) {
            // A finished entry stays until the new run finishes; a failed one leaves its list.
            EXPECT_EQ(lists.*from, (c.finished ? std::vector<TaskRecord>{other, old} : std::vector<TaskRecord>{other}));
            ASSERT_EQ(lists.runningTasks.size(), 2u);
            EXPECT_EQ(lists.runningTasks.back(), old);
        } else {
            EXPECT_EQ(lists.*from, (std::vector<TaskRecord>{other, old}));
            EXPECT_EQ(lists.runningTasks.size(), 1u);
        }
        // Queuing again reuses the stored record, so no resolution is done.
        EXPECT_EQ(fake.resolveCalls, 0);
        EXPECT_FALSE(caseWindow.Requests("refresh").empty());
    }
}

TEST_F(Intake, StartUsesTheAddressBoxOnlyWithAnEmptyQueue) {
    // Empty queue, empty box: nothing to take in, but the runner still starts.
    EXPECT_TRUE(StartDownloads(state, fake.Steps()));
    EXPECT_TRUE(window.Requests("message").empty());
    // Nothing was taken in, so no commit happened.
    EXPECT_FALSE(Committed());

    window.SetAddressBox("HTTP://site/v/7");
    // An upper-case scheme in the address box is refused, and StartDownloads returns false.
    EXPECT_FALSE(StartDownloads(state, fake.Steps()));

    window.SetAddressBox("http://site/v/7");
    // A valid address in the box is taken in and queued before the run starts.
    EXPECT_TRUE(StartDownloads(state, fake.Steps()));
    EXPECT_EQ(Lists().runningTasks.size(), 1u);

    // With a task queued the box is not looked at.
    window.ClearTranscript();
    window.SetAddressBox("http://site/v/8");
    EXPECT_TRUE(StartDownloads(state, fake.Steps()));
    EXPECT_TRUE(window.Requests("read address box").empty());
    // Still only one task: the second address in the box was not added.
    EXPECT_EQ(Lists().runningTasks.size(), 1u);
}

TEST_F(Intake, AddReadsTheClipboardAndEnablesTheControlsBeforeChecking) {
    // The clipboard result pairs a flag saying whether the clipboard opened with the text read
    // from it.
    window.SetClipboard({true, "no address"});
    EXPECT_EQ(AddTaskFromClipboard(state, fake.Steps()), 0);
    // The transcript order shows that the clipboard is read and controls 1000 and 1012 are enabled
    // before the text is checked and refused.
    EXPECT_EQ(window.Transcript(), (std::vector<std::string>{"read clipboard", "enable 1000 on", "enable 1012 on",
                                                             Owned(ApplicationName(), "插入姿势不对")}));

    // A clipboard that cannot be opened gives the address box's text.
    window.ClearTranscript();
    // With the open flag false, the address box's text is used in place of the clipboard text.
    window.SetClipboard({false, ""});
    window.SetAddressBox("http://site/v/9");
    AddTaskFromClipboard(state, fake.Steps());
    ASSERT_EQ(Lists().runningTasks.size(), 1u);
    EXPECT_EQ(Lists().runningTasks[0].pageUrl, "http://site/v/9");
}

// Addresses given to the window at start or dropped on it: each is added as Add adds one, in order; the Add controls
// come back only when all are in.
TEST_F(Intake, AddressesFromOutsideAreEachAddedInOrder) {
    // The middle entry is refused, and only the two outer entries are queued, in order.
    const std::vector<std::string> addresses{"http://site/v/3", "not an address", "http://site/v/4"};
    // The call returns 0 even though one entry was refused.
    EXPECT_EQ(AddTasks(state, addresses, fake.Steps()), 0);

    const auto lists = Lists();
    ASSERT_EQ(lists.runningTasks.size(), 2u);
    EXPECT_EQ(lists.runningTasks[0].pageUrl, "http://site/v/3");
    EXPECT_EQ(lists.runningTasks[1].pageUrl, "http://site/v/4");
    const std::vector<std::string> transcript = window.Transcript();
    // These find the refusal box and the re-enabling of control 1012 in the transcript.
    const auto refused = std::find(transcript.begin(), transcript.end(), Owned(ApplicationName(), "插入姿势不对"));
    const auto given = std::find(transcript.begin(), transcript.end(), "enable 1012 on");
    EXPECT_NE(refused, transcript.end());
    // The re-enabling is the very last transcript entry, so it comes after every address has been
    // handled.
    EXPECT_EQ(given, transcript.end() - 1);
}

}  // namespace
}  // namespace quorbel
