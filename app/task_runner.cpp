// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/task_runner.h"

#include <optional>
#include <string_view>

#include "app/session_task_file.h"
#include "app/task_steps.h"
#include "app/worker_guard.h"
#include "net/http_transfer_rules.h"
#include "net/transfer_cancel.h"
#include "net/transfer_fault_text.h"
#include "platform/partial_files.h"
#include "text/encoding.h"
#include "text/time_stamps.h"

namespace quorbel {
namespace {

constexpr const char* kDownloadFaultCaption = "下载中遇到程序错误，您可以多试几次，如果还是失败，请联系作者解决。";
constexpr const char* kConvertFaultCaption = "转换中遇到程序错误，您可以多试几次，如果还是失败，请联系作者解决。";

// Runs one step; true when its outcome is a success. A file or network error thrown out of it (TransferError,
// FileError, the file layer's std::system_error) is shown in a box without owner and counts as a failure; so does
// anything else it throws, so that one task's fault never ends the runner and the tasks behind it.
// A failure's message, or the fault's text, becomes the task's failure reason.
template <typename Step>
bool RunStep(Session& session, const char* faultCaption, std::string& reason, Step&& step) {
    std::string fault;
    try {
        const Outcome outcome = step();
        if (!outcome.Ok() && reason.empty()) {
            reason = outcome.Message();
        }
        return outcome.Ok();
    } catch (...) {
        fault = CurrentExceptionText();
    }
    reason = CutUtf8(fault, kMaxMessageText);
    session.window.ShowMessage(CutUtf8(fault, kMaxMessageText), faultCaption, MessageButtons::Ok,
                               MessageOwner::NoOwner);
    return false;
}

// What a failed task says it failed of: what its step said, and what happened underneath in the user's words: the
// transfer's fault with its address, or a full disk.
std::string FailureReason(std::string reason, const std::optional<TransferFault>& fault) {
    if (fault) {
        reason += (reason.empty() ? "" : " ") + TransferFaultSentence(*fault);
    }
    if (reason.find("No space left on device") != std::string::npos) {
        reason = "磁盘已满：" + reason;
    }
    return reason;
}

// The last line the run logged before it ended: what went wrong when no step said it in its outcome.
std::string LastLogLine(std::string_view log) {
    while (!log.empty()) {
        const size_t end = log.find_last_not_of("\r\n");
        if (end == std::string_view::npos) {
            break;
        }
        log = log.substr(0, end + 1);
        const size_t start = log.find_last_of("\r\n");
        const std::string_view line = start == std::string_view::npos ? log : log.substr(start + 1);
        if (line.find("=======") == std::string_view::npos) {
            return std::string(line);
        }
        log = start == std::string_view::npos ? std::string_view() : log.substr(0, start);
    }
    return {};
}

// The runner works on its own copy of the front record, so the steps never write a record that a commit on another
// thread may be reading; the copy goes back over the front under the lock after each change.
std::optional<TaskRecord> CopyFront(Session& session) {
    return session.tasks.WithLock([](TaskListsData& lists) -> std::optional<TaskRecord> {
        if (lists.runningTasks.empty()) {
            return std::nullopt;
        }
        return lists.runningTasks.front();
    });
}

// A finished task downloaded again has its earlier entry in the finished list until the new run ends.
bool IsFinishedBefore(Session& session, const TaskRecord& task) {
    return session.tasks.WithLock([&task](TaskListsData& lists) { return FindInList(lists.finishedTasks, task) >= 0; });
}

void MoveTask(Session& session, const TaskRecord& task, bool finished, bool finishedBefore) {
    if (finished) {
        if (finishedBefore) {
            // The new run's entry takes the earlier one's place in the list.
            session.tasks.WithLock([&task](TaskListsData& lists) {
                const int earlier = FindInList(lists.finishedTasks, task);
                if (earlier >= 0) {
                    lists.finishedTasks.erase(lists.finishedTasks.begin() + earlier);
                }
            });
        }
        session.tasks.FinishRunning(task);
    } else {
        session.tasks.FailRunning(task);
    }
    CommitTaskLists(session);
}

// Resolve when needed, download, convert; false when a step failed. The run carries each step's files to the next.
bool RunTask(Session& session, TaskRun& run, const TaskSteps& steps, std::string& reason) {
    TaskRecord& task = run.task;
    const StepContext context = StepContextOf(session);
    if (task.partUrls.empty()) {
        const std::string server = context.settings.serverAddress;
        const bool resolved = RunStep(session, kDownloadFaultCaption, reason,
                                      [&] { return steps.resolve(task.pageUrl, server, context, task); });
        session.tasks.UpdateRunning(task);
        if (!resolved) {
            return false;
        }
    }
    const bool downloaded =
        RunStep(session, kDownloadFaultCaption, reason, [&] { return steps.download(context, run); });
    session.tasks.UpdateRunning(task);
    // The window's local actions (the layout's preview) start from the comment file the download saved.
    if (!run.commentFile.empty()) {
        session.reporting.SetCurrentCommentFile(run.commentFile);
    }
    if (!downloaded || session.cancelTask) {
        return false;
    }
    if (!RunStep(session, kConvertFaultCaption, reason, [&] { return steps.convert(context, run); })) {
        return false;
    }
    // Every file of the task is whole now: a cancel from here on (or leaving the window) takes none of them away.
    // The subtitle file exists, for the MKV to carry; a remux that fails or is cancelled keeps the FLV and the task
    // finishes. A failure is counted, for quorbel-get's exit status.
    session.runningTaskFiles.Clear();
    session.taskFilesWhole = true;
    if (steps.remux && !session.cancelTask) {
        std::string remuxReason;  // never fails the task
        if (!RunStep(session, kConvertFaultCaption, remuxReason, [&] { return steps.remux(context, run); })) {
            ++session.remuxesFailed;
        }
    }
    return true;
}

}  // namespace

bool ClaimStart(Session& session) {
    if (session.localConversionClaimed || session.runnerClaimed.exchange(true)) {
        return false;
    }
    session.reporting.EnableControl(ControlId::StartButton, false);
    session.reporting.EnableControl(ControlId::ConvertLocalButton, false);
    return true;
}

void ReleaseStart(Session& session) {
    // The runner gives the buttons back itself; this covers a refused address and a runner that ended early.
    session.reporting.EnableControl(ControlId::StartButton, true);
    session.reporting.EnableControl(ControlId::ConvertLocalButton, true);
    session.runnerClaimed = false;
}

int RunTaskQueue(Session& session, const TaskSteps& steps) {
    session.tasks.SetRunnerBusy(true);
    CommitTaskLists(session);
    session.reporting.EnableControl(ControlId::StartButton, false);
    session.reporting.EnableControl(ControlId::SettingsButton, false);
    session.reporting.EnableControl(ControlId::ConvertLocalButton, false);
    session.reporting.ClearLog();
    session.window.StartSpeedTimer();
    // What a killed run left half written goes before anything new is written beside it.
    RemoveUnfinishedFiles(session.unfinishedRecords);

    // A fault outside the steps (the lists, the window) ends the run with its box; the buttons still come back.
    const CancelScope cancellable(&session.cancelTask);
    int finishedCount = 0;
    int failedCount = 0;
    RunGuarded(session.window, [&] {
        for (;;) {
            session.cancelTask = false;
            if (session.stopRunner) {
                break;
            }
            std::optional<TaskRecord> front = CopyFront(session);
            if (!front) {
                break;
            }
            TaskRun run{*front};
            TaskRecord& task = run.task;
            const bool finishedBefore = IsFinishedBefore(session, task);
            session.runningTaskFiles.Clear();
            session.taskFilesWhole = false;
            const size_t logStart = session.reporting.LogText().size();
            session.reporting.TakeLastFault();  // a fault of an earlier task, or of an Add, is not this one's
            session.reporting.SetCaption(task.saveName + " - 新年快乐");
            session.reporting.AppendLog("=======" + task.pageUrl + " start=======\r\n");
            task.startTime = TaskTimeStamp();
            session.tasks.UpdateRunning(task);

            std::string reason;
            const bool finished = RunTask(session, run, steps, reason);
            if (!finished && session.cancelTask) {
                // Nothing of a cancelled task stays behind to be taken for a whole file or renamed around.
                session.runningTaskFiles.RemoveAll();
                session.reporting.AppendLog("任务已取消.\r\n");
                reason = "任务已取消.";
            } else if (!finished && finishedBefore) {
                // The finished entry keeps the earlier files; what this run wrote would only pile up beside them.
                session.runningTaskFiles.RemoveAll();
                session.reporting.AppendLog("重新下载没有完成，已完成列表中的文件保持不变.\r\n");
            }
            session.runningTaskFiles.Clear();
            const std::string log = session.reporting.LogText();
            std::string runLog = log.size() >= logStart ? log.substr(logStart) : log;
            if (finished) {
                session.taskNotes.Set(TaskFound::Finished, task.pageUrl, {{}, runLog});
            } else {
                if (reason.empty()) {
                    reason = LastLogLine(runLog);
                }
                const std::string told = FailureReason(reason, session.reporting.TakeLastFault());
                if (told.starts_with("磁盘已满") && !reason.starts_with("磁盘已满")) {
                    session.reporting.AppendLog(told + "\r\n");
                    runLog += told + "\r\n";
                }
                reason = told;
                session.reporting.AppendLog("任务没有完成！\r\n");
                session.taskNotes.Set(TaskFound::Failed, task.pageUrl, {reason, runLog + "任务没有完成！\r\n"});
            }
            task.endTime = TaskTimeStamp();
            MoveTask(session, task, finished, finishedBefore);
            ++(finished ? finishedCount : failedCount);
        }
    });

    session.window.StopSpeedTimer();
    session.reporting.SetStatusText("");
    session.reporting.SetProgress(0);
    session.reporting.EnableControl(ControlId::SettingsButton, true);
    session.reporting.EnableControl(ControlId::ConvertLocalButton, true);
    session.reporting.EnableControl(ControlId::AddressBox, true);
    session.reporting.EnableControl(ControlId::StartButton, true);
    session.tasks.SetRunnerBusy(false);
    if (finishedCount + failedCount > 0 && !session.stopRunner) {
        session.window.QueueEnded(finishedCount, failedCount);
    }
    return 0;
}

}  // namespace quorbel
