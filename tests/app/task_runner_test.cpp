// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/task_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "app/session_task_file.h"
#include "app/task_steps.h"
#include "net/http_transfer.h"
#include "platform/file_error.h"
#include "tests/app/fake_steps.h"
#include "tests/support/recording_window.h"
#include "tests/support/temp_folder.h"

namespace quorbel {
namespace {

using testing::FakeSteps;
using testing::MakeTask;

// These two captions are used by the fault boxes: the first for faults in the download step, the
// second for faults in the convert step.
const std::string kDownloadFault = "下载中遇到程序错误，您可以多试几次，如果还是失败，请联系作者解决。";
const std::string kConvertFault = "转换中遇到程序错误，您可以多试几次，如果还是失败，请联系作者解决。";

// The fixture provides a session on a temporary folder, a recording window, and fake steps that
// count their calls.
class Runner : public ::testing::Test {
  protected:
    Runner() : state(window, folder.Path()) {}

    TaskListsData Lists() {
        return state.tasks.WithLock([](TaskListsData& lists) { return lists; });
    }
    // Adds the task to the end of the running list.
    void Queue(const TaskRecord& task) { state.tasks.AppendRunning(task); }

    testing::TempFolder folder;
    testing::RecordingWindow window;
    Session state;
    FakeSteps fake;
};

TEST_F(Runner, EmptyQueueOnlyTogglesTheBusyState) {
    EXPECT_EQ(RunTaskQueue(state, fake.Steps()), 0);
    // Even with an empty queue, the runner refreshes the lists, disables controls, starts and
    // stops the speed timer, clears status and progress, and re-enables the controls, in exactly
    // this order.
    EXPECT_EQ(window.Transcript(),
              (std::vector<std::string>{"refresh running", "refresh finished", "refresh failed", "enable 1 off",
                                        "enable 1023 off", "enable 1024 off", "timer start", "timer stop",
                                        "status: ", "progress: 0", "enable 1023 on", "enable 1024 on", "enable 1000 on",
                                        "enable 1 on"}));
    // The busy flag is cleared when the runner returns.
    EXPECT_FALSE(state.tasks.RunnerBusy());
}

TEST_F(Runner, MovesEachTaskByItsResultAndTheFileFollows) {
    // This log line from before the run is dropped: the shown log starts at the first task's
    // banner.
    state.reporting.AppendLog("old run\r\n");
    Queue(MakeTask("http://site/v/1", "one"));
    // This address makes the fake resolution fail.
    Queue(MakeTask("http://site/fail", "two"));
    // A task that already has a segment skips resolution and keeps that segment.
    Queue(MakeTask("http://site/v/3", "three", {"kept segment"}));

    RunTaskQueue(state, fake.Steps());

    const auto lists = Lists();
    EXPECT_TRUE(lists.runningTasks.empty());
    // The finished and failed lists both keep the order of the queue.
    ASSERT_EQ(lists.finishedTasks.size(), 2u);
    EXPECT_EQ(lists.finishedTasks[0].pageUrl, "http://site/v/1");
    EXPECT_EQ(lists.finishedTasks[0].partUrls.size(), 2u);
    EXPECT_EQ(lists.finishedTasks[1].pageUrl, "http://site/v/3");
    EXPECT_EQ(lists.finishedTasks[1].partUrls, std::vector<std::string>{"kept segment"});
    ASSERT_EQ(lists.failedTasks.size(), 1u);
    const TaskRecord& failed = lists.failedTasks[0];
    EXPECT_EQ(failed.pageUrl, "http://site/fail");
    // The failed task has no segments because its resolution failed.
    EXPECT_TRUE(failed.partUrls.empty());
    // The start time is rewritten when the task starts rather than kept from the record. Both
    // times are 17 characters long.
    EXPECT_NE(failed.startTime, "09-12-31 23:05:07");
    EXPECT_EQ(failed.startTime.size(), 17u);
    EXPECT_EQ(failed.endTime.size(), 17u);

    // The task that had its segments is not resolved again.
    EXPECT_EQ(fake.resolveCalls, 2);
    // The task whose resolution failed goes no further, so download and convert each ran only
    // twice.
    EXPECT_EQ(fake.downloadCalls, 2);
    EXPECT_EQ(fake.convertCalls, 2);
    // Each task's run starts with a banner line, and a failed task adds the not-done line after
    // its banner.
    EXPECT_EQ(window.LastLogShown(),
              "=======http://site/v/1 start=======\r\n"
              "=======http://site/fail start=======\r\n任务没有完成！\r\n"
              "=======http://site/v/3 start=======\r\n");
    // The caption is the task's save name followed by a fixed suffix.
    EXPECT_EQ(
        window.Requests("caption"),
        (std::vector<std::string>{"caption: one - 新年快乐", "caption: two - 新年快乐", "caption: three - 新年快乐"}));
    EXPECT_FALSE(state.tasks.RunnerBusy());
    // The speed timer has been stopped as well.
    EXPECT_FALSE(window.SpeedTimerRunning());

    testing::RecordingWindow otherWindow;
    // Loading the task file into a fresh session gives the same lists, so the file was written
    // after the last move.
    Session reloaded(otherWindow, folder.Path());
    LoadTaskFile(reloaded);
    const auto fromFile = reloaded.tasks.WithLock([](TaskListsData& l) { return l; });
    EXPECT_EQ(fromFile.runningTasks, lists.runningTasks);
    EXPECT_EQ(fromFile.finishedTasks, lists.finishedTasks);
    EXPECT_EQ(fromFile.failedTasks, lists.failedTasks);
}

// While a step runs, the front of the list already shows what the runner wrote before it: the start time, and after
// the resolution the resolved fields.
TEST_F(Runner, FrontRecordShowsEachStepsResultWhileTheNextRuns) {
    Queue(MakeTask("http://site/v/1", "one"));
    TaskRecord frontDuringDownload;
    bool busyDuringDownload = false;
    TaskSteps steps = fake.Steps();
    auto download = steps.download;
    // This wrapper reads the front record under the lock at the moment the download starts.
    steps.download = [&](const StepContext& context, TaskRun& run) {
        state.tasks.WithLock([&](TaskListsData& lists) {
            frontDuringDownload = lists.runningTasks.front();
            busyDuringDownload = lists.runnerBusy;
        });
        return download(context, run);
    };
    RunTaskQueue(state, steps);
    EXPECT_TRUE(busyDuringDownload);
    EXPECT_NE(frontDuringDownload.startTime, "09-12-31 23:05:07");
    // These are the fields set by the fake resolution: the save folder and two segments.
    EXPECT_EQ(frontDuringDownload.saveFolder, "/saved");
    EXPECT_EQ(frontDuringDownload.partUrls.size(), 2u);
}

// Another thread copying the lists (as a commit does) while the runner and its steps change the task being worked
// on: the runner writes only its own copy and puts it back under the lock. Run under ThreadSanitizer.
TEST_F(Runner, ListsCanBeReadWhileTheFrontTaskChanges) {
    // Twenty tasks give the reader thread time to overlap with the run.
    for (int i = 0; i < 20; ++i) {
        Queue(MakeTask("http://site/v/" + std::to_string(i), "t"));
    }
    std::atomic<bool> done{false};
    // The reader copies the lists again and again until the runner returns. Every copied record
    // must still carry its page address.
    std::thread reader([&] {
        while (!done) {
            const TaskListsData copy = Lists();
            for (const TaskRecord& task : copy.runningTasks) {
                EXPECT_FALSE(task.pageUrl.empty());
            }
        }
    });
    RunTaskQueue(state, fake.Steps());
    // Set only after the run ends, so the reader stops.
    done = true;
    reader.join();
    EXPECT_EQ(Lists().finishedTasks.size(), 20u);
}

TEST_F(Runner, TakesATaskAddedDuringTheRunAfterTheEarlierOnes) {
    Queue(MakeTask("http://site/v/1", "one"));
    Queue(MakeTask("http://site/v/2", "two"));
    TaskSteps steps = fake.Steps();
    auto convert = steps.convert;
    // The first convert call appends a task while the run is under way.
    steps.convert = [&](const StepContext& context, TaskRun& run) {
        if (fake.convertCalls == 0) {
            state.tasks.AppendRunning(MakeTask("http://site/v/added", "added"));
        }
        return convert(context, run);
    };
    RunTaskQueue(state, steps);
    const auto lists = Lists();
    // The added task runs in the same run, after the tasks queued before it.
    ASSERT_EQ(lists.finishedTasks.size(), 3u);
    EXPECT_EQ(lists.finishedTasks[1].pageUrl, "http://site/v/2");
    EXPECT_EQ(lists.finishedTasks[2].pageUrl, "http://site/v/added");
}

// A file or network error thrown by a step is shown without owner under the step's caption; the task fails and the
// run goes on.
TEST_F(Runner, FileAndNetworkErrorsFailTheTaskWithABox) {
    // Each case gives what to throw, whether it is thrown in convert, and the caption and text
    // expected in the box.
    struct Case {
        const char* name;
        std::function<void()> thrower;
        bool inConvert;
        std::string caption;
        std::string text;
    };
    // 3000 characters; the expected box text is only the first 2047 of them.
    const std::string longText(3000, 'x');
    const Case cases[] = {
        {"transfer", [] { throw TransferError("connection reset"); }, false, kDownloadFault, "connection reset"},
        {"file", [] { throw FileError("/v/a.flv", "No space left on device"); }, false, kDownloadFault,
         "cannot write /v/a.flv: No space left on device"},
        {"filesystem",
         [] {
             // The text of this exception is not fixed, so its case leaves the expected text empty
             // and only the prefix is checked.
             throw std::filesystem::filesystem_error("cannot create", "/x",
                                                     std::make_error_code(std::errc::permission_denied));
         },
         true, kConvertFault, ""},
        {"long", [&] { throw TransferError(longText); }, true, kConvertFault, longText.substr(0, 2047)},
    };
    for (const Case& c : cases) {
        testing::RecordingWindow caseWindow;
        Session caseState(caseWindow, folder.Path());
        caseState.tasks.AppendRunning(MakeTask("http://site/v/1", "one"));
        caseState.tasks.AppendRunning(MakeTask("http://site/v/2", "two"));
        TaskSteps steps = fake.Steps();
        auto download = steps.download;
        auto convert = steps.convert;
        steps.download = [&](const StepContext& context, TaskRun& run) {
            // Only the task named "one" throws, so task "two" runs normally and must finish.
            if (!c.inConvert && run.task.saveName == "one") {
                c.thrower();
            }
            return download(context, run);
        };
        steps.convert = [&](const StepContext& context, TaskRun& run) {
            // The convert call is recognised by the comment file that the fake download recorded
            // for task "one".
            if (c.inConvert && run.commentFile == "/saved/one.xml") {
                c.thrower();
            }
            return convert(context, run);
        };

        RunTaskQueue(caseState, steps);

        const auto messages = caseWindow.Requests("message");
        ASSERT_EQ(messages.size(), 1u) << c.name;
        const std::string prefix = "message[OK,no owner] " + c.caption + ": ";
        EXPECT_EQ(messages[0].substr(0, prefix.size()), prefix) << c.name;
        // An empty expected text means only the caption prefix is checked.
        if (!c.text.empty()) {
            EXPECT_EQ(messages[0].substr(prefix.size()), c.text) << c.name;
        }
        const auto lists = caseState.tasks.WithLock([](TaskListsData& l) { return l; });
        ASSERT_EQ(lists.failedTasks.size(), 1u) << c.name;
        EXPECT_EQ(lists.failedTasks[0].saveName, "one");
        EXPECT_TRUE(lists.failedTasks[0].partUrls.empty());
        EXPECT_FALSE(lists.failedTasks[0].endTime.empty());
        ASSERT_EQ(lists.finishedTasks.size(), 1u) << c.name;
        // The failed task's not-done line is followed directly by the next task's banner, which
        // shows the run went on.
        EXPECT_NE(caseWindow.LastLogShown().find("任务没有完成！\r\n=======http://site/v/2 start"), std::string::npos);
    }
}

// A fault of any other kind fails its task with the fault box too: it must not end the runner, the tasks behind
// it, or the process.
TEST_F(Runner, AFaultOfAnyKindFailsOnlyItsTask) {
    Queue(MakeTask("http://site/v/1", "one"));
    Queue(MakeTask("http://site/v/2", "two"));
    TaskSteps steps = fake.Steps();
    const auto convert = steps.convert;
    // The exception here is a logic_error, not one of the file or network errors from the test
    // above.
    steps.convert = [convert](const StepContext& context, TaskRun& run) -> Outcome {
        if (run.commentFile == "/saved/one.xml") {
            throw std::logic_error("a fault of ours");
        }
        return convert(context, run);
    };
    EXPECT_NO_THROW(RunTaskQueue(state, steps));
    EXPECT_EQ(window.Requests("message"),
              std::vector<std::string>{
                  "message[OK,no owner] 转换中遇到程序错误，您可以多试几次，如果还是失败，请联系作者解决。: a fault of "
                  "ours"});
    const auto lists = state.tasks.WithLock([](TaskListsData& l) { return l; });
    ASSERT_EQ(lists.failedTasks.size(), 1u);
    EXPECT_EQ(lists.failedTasks[0].saveName, "one");
    ASSERT_EQ(lists.finishedTasks.size(), 1u);
    EXPECT_TRUE(lists.runningTasks.empty());
}

// The remux comes after a successful conversion only, and whatever it returns or throws the task stays finished: the
// joined video is there either way.
TEST_F(Runner, RemuxFollowsASuccessfulConversionAndNeverFailsTheTask) {
    Queue(MakeTask("http://site/v/1", "one"));
    Queue(MakeTask("http://site/v/2", "two"));
    Queue(MakeTask("http://site/v/3", "three"));
    TaskSteps steps = fake.Steps();
    const auto convert = steps.convert;
    steps.convert = [convert](const StepContext& context, TaskRun& run) {
        // Task two's conversion fails, so it gets no remux.
        return run.commentFile == "/saved/two.xml" ? Outcome(OutcomeKind::Failed, "") : convert(context, run);
    };
    std::vector<std::string> remuxed;
    // The remux returns Failed for task one and throws for task three; both tasks must still end
    // up finished.
    steps.remux = [&](const StepContext&, TaskRun& run) -> Outcome {
        remuxed.push_back(run.task.saveName);
        if (run.task.saveName == "three") {
            throw std::runtime_error("disk gone");
        }
        return {OutcomeKind::Failed, ""};
    };

    RunTaskQueue(state, steps);

    EXPECT_EQ(remuxed, (std::vector<std::string>{"one", "three"}));
    const auto lists = Lists();
    ASSERT_EQ(lists.finishedTasks.size(), 2u);
    EXPECT_EQ(lists.finishedTasks[0].saveName, "one");
    EXPECT_EQ(lists.finishedTasks[1].saveName, "three");
    ASSERT_EQ(lists.failedTasks.size(), 1u);
    EXPECT_EQ(lists.failedTasks[0].saveName, "two");
    // The thrown remux error is shown under the convert fault caption.
    EXPECT_EQ(window.Requests("message"),
              std::vector<std::string>{"message[OK,no owner] " + kConvertFault + ": disk gone"});
}

// Each step gets the files the steps before it made in this task's run, never those of the task before; the window's
// current comment file is the one a download saved, even when the rest of that download failed.
TEST_F(Runner, EachStepGetsTheFilesOfItsOwnRun) {
    Queue(MakeTask("http://site/v/1", "one"));
    Queue(MakeTask("http://site/v/2", "two"));  // its video fails after the comment file was saved
    Queue(MakeTask("http://site/v/3", "three"));
    TaskSteps steps = fake.Steps();
    std::vector<std::string> seen;
    // Records the four file fields of the run as each step sees them.
    const auto Seen = [&seen](const char* step, const TaskRun& run) {
        seen.push_back(std::string(step) + " " + run.task.saveName + ": " + run.commentFile + "|" + run.videoFile +
                       "|" + run.subtitleFile + "|" + run.remuxedVideo);
    };
    std::vector<std::string> currentAtDownload;
    steps.download = [&](const StepContext&, TaskRun& run) -> Outcome {
        Seen("download", run);
        currentAtDownload.push_back(state.reporting.CurrentCommentFile());
        // A collision renamed the task: the files carry the new name, which the later steps must not work out.
        run.task.saveName += "(1)";
        run.commentFile = "/saved/" + run.task.saveName + ".xml";
        // Task two's download fails after its comment file has been recorded.
        if (run.task.saveName == "two(1)") {
            return {OutcomeKind::Network, ""};
        }
        run.videoFile = "/saved/" + run.task.saveName + ".flv";
        return {};
    };
    steps.convert = [&](const StepContext&, TaskRun& run) {
        Seen("convert", run);
        run.subtitleFile = run.commentFile + ".ssa";
        return Outcome::Success();
    };
    std::vector<std::string> currentDuringRemux;
    steps.remux = [&](const StepContext&, TaskRun& run) {
        Seen("remux", run);
        currentDuringRemux.push_back(state.reporting.CurrentCommentFile());
        run.remuxedVideo = "/saved/" + run.task.saveName + ".mkv";
        return Outcome::Success();
    };

    RunTaskQueue(state, steps);

    // Each task's download starts with all file fields empty, so nothing carries over from the
    // previous task's run.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "download one: |||",
                        "convert one(1): /saved/one(1).xml|/saved/one(1).flv||",
                        "remux one(1): /saved/one(1).xml|/saved/one(1).flv|/saved/one(1).xml.ssa|",
                        "download two: |||",
                        "download three: |||",
                        "convert three(1): /saved/three(1).xml|/saved/three(1).flv||",
                        "remux three(1): /saved/three(1).xml|/saved/three(1).flv|/saved/three(1).xml.ssa|",
                    }));
    // At each download, the current comment file is the one from the previous task's run. For task
    // "two", the failed download still set it, and that value is seen at task three's download.
    EXPECT_EQ(currentAtDownload, (std::vector<std::string>{"", "/saved/one(1).xml", "/saved/two(1).xml"}));
    EXPECT_EQ(currentDuringRemux, (std::vector<std::string>{"/saved/one(1).xml", "/saved/three(1).xml"}));
    // After the run, the current comment file is the last one saved.
    EXPECT_EQ(state.reporting.CurrentCommentFile(), "/saved/three(1).xml");
    const auto lists = Lists();
    ASSERT_EQ(lists.failedTasks.size(), 1u);
    EXPECT_EQ(lists.failedTasks[0].saveName, "two(1)");
    ASSERT_EQ(lists.finishedTasks.size(), 2u);
    EXPECT_EQ(lists.finishedTasks[1].saveName, "three(1)");
}

// A download that throws after saving the comment file leaves it the window's current comment file too.
TEST_F(Runner, AVideoThatThrowsKeepsTheSavedCommentFileCurrent) {
    Queue(MakeTask("http://site/v/1", "one"));
    TaskSteps steps = fake.Steps();
    // This download records the comment file and then throws.
    steps.download = [](const StepContext&, TaskRun& run) -> Outcome {
        run.commentFile = "/saved/one.xml";
        throw std::runtime_error("video gone");
    };
    RunTaskQueue(state, steps);
    // The current comment file is set even though the step threw.
    EXPECT_EQ(state.reporting.CurrentCommentFile(), "/saved/one.xml");
    // After a download that throws, no conversion runs.
    EXPECT_EQ(fake.convertCalls, 0);
}

}  // namespace
}  // namespace quorbel
