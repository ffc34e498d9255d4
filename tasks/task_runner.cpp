#include "tasks/task_runner.h"

#include <optional>
#include <string_view>

#include "app/worker_guard.h"
#include "net/transfer_cancel.h"
#include "tasks/task_file.h"
#include "tasks/task_steps.h"
#include "text/time_stamps.h"

namespace quorbel {
namespace {

constexpr const char* kDownloadFaultCaption = "下载中遇到程序错误，您可以多试几次，如果还是失败，请联系作者解决。";
constexpr const char* kConvertFaultCaption = "转换中遇到程序错误，您可以多试几次，如果还是失败，请联系作者解决。";

// The box shows at most 2047 bytes of the message, cut before a character that would be split.
std::string BoxText(std::string_view message) {
    constexpr size_t kLimit = 2047;
    if (message.size() <= kLimit) {
        return std::string(message);
    }
    size_t end = kLimit;
    while (end > 0 && (static_cast<unsigned char>(message[end]) & 0xC0) == 0x80) {
        --end;
    }
    return std::string(message.substr(0, end));
}

// Runs one step; true when it succeeded. A file or network error thrown out of it (TransferError, FileError, the
// file layer's std::system_error) is shown in a box without owner and counts as a failure; so does anything else it
// throws, so that one task's fault never ends the runner and the tasks behind it.
template <typename Step>
bool RunStep(MainWindowState& window, const char* faultCaption, Step&& step) {
    std::string fault;
    try {
        return step() != -1;
    } catch (...) {
        fault = CurrentExceptionText();
    }
    window.window.ShowMessage(BoxText(fault), faultCaption, MessageButtons::Ok, MessageOwner::NoOwner);
    return false;
}

// The runner works on its own copy of the front record, so the steps never write a record that a commit on another
// thread may be reading; the copy goes back over the front under the lock after each change.
std::optional<TaskRecord> CopyFront(MainWindowState& window) {
    return window.tasks.WithLock([](TaskListsData& lists) -> std::optional<TaskRecord> {
        if (lists.runningTasks.empty()) {
            return std::nullopt;
        }
        return lists.runningTasks.front();
    });
}

// Where the task being worked on stands in the running list: the front, unless the list was changed against the
// rule that keeps the front in place while the runner is busy. -1 when it is gone.
int PositionOfTask(const TaskListsData& lists, const TaskRecord& task) {
    if (!lists.runningTasks.empty() && lists.runningTasks.front().SameTask(task)) {
        return 0;
    }
    return FindInList(lists.runningTasks, task);
}

void WriteBack(MainWindowState& window, const TaskRecord& task) {
    window.tasks.WithLock([&](TaskListsData& lists) {
        if (const int position = PositionOfTask(lists, task); position >= 0) {
            lists.runningTasks[position] = task;
        }
    });
}

void MoveTask(MainWindowState& window, const TaskRecord& task, bool finished) {
    window.tasks.WithLock([&](TaskListsData& lists) {
        (finished ? lists.finishedTasks : lists.failedTasks).push_back(task);
        if (const int position = PositionOfTask(lists, task); position >= 0) {
            lists.runningTasks.erase(lists.runningTasks.begin() + position);
        }
    });
    CommitTaskLists(window);
}

// Resolve when needed, download, convert; false when a step failed.
bool RunTask(MainWindowState& window, TaskRecord& task, const TaskSteps& steps) {
    if (task.partUrls.empty()) {
        const std::string server = window.settings.Get().serverAddress;
        const bool resolved =
            RunStep(window, kDownloadFaultCaption, [&] { return steps.resolve(task.pageUrl, server, window, task); });
        WriteBack(window, task);
        if (!resolved) {
            return false;
        }
    }
    const bool downloaded = RunStep(window, kDownloadFaultCaption, [&] { return steps.download(window, task); });
    WriteBack(window, task);
    if (!downloaded) {
        return false;
    }
    if (!RunStep(window, kConvertFaultCaption, [&] { return steps.convert(window, task.playerKind); })) {
        return false;
    }
    // The subtitle file exists now, for the MKV to carry; a remux that fails keeps the FLV and the task finishes.
    if (steps.remux) {
        RunStep(window, kConvertFaultCaption, [&] { return steps.remux(window, task); });
    }
    return true;
}

}  // namespace

int RunTaskQueue(MainWindowState& window, const TaskSteps& steps) {
    window.tasks.SetRunnerBusy(true);
    CommitTaskLists(window);
    window.reporting.EnableControl(ControlId::StartButton, false);
    window.reporting.EnableControl(ControlId::SettingsButton, false);
    window.reporting.EnableControl(ControlId::ConvertLocalButton, false);
    window.reporting.ClearLog();
    window.window.StartSpeedTimer();

    // A fault outside the steps (the lists, the window) ends the run with its box; the buttons still come back.
    const CancelScope cancellable(&window.cancelTask);
    RunGuarded(window.window, [&] {
        for (;;) {
            window.cancelTask = false;
            if (window.stopRunner) {
                break;
            }
            std::optional<TaskRecord> front = CopyFront(window);
            if (!front) {
                break;
            }
            TaskRecord& task = *front;
            window.runningTaskFiles.Clear();
            window.reporting.SetCaption(task.saveName + " - 新年快乐");
            window.reporting.AppendLog("=======" + task.pageUrl + " start=======\r\n");
            task.startTime = TaskTimeStamp();
            WriteBack(window, task);

            const bool finished = RunTask(window, task, steps) && !window.cancelTask;
            if (window.cancelTask) {
                // Nothing of a cancelled task stays behind to be taken for a whole file or renamed around.
                window.runningTaskFiles.RemoveAll();
                window.reporting.AppendLog("任务已取消.\r\n");
            }
            window.runningTaskFiles.Clear();
            if (!finished) {
                window.reporting.AppendLog("任务没有完成！\r\n");
                task.partUrls.clear();
            }
            task.endTime = TaskTimeStamp();
            MoveTask(window, task, finished);
        }
    });

    window.window.StopSpeedTimer();
    window.reporting.SetStatusText("");
    window.reporting.SetProgress(0);
    window.reporting.EnableControl(ControlId::SettingsButton, true);
    window.reporting.EnableControl(ControlId::ConvertLocalButton, true);
    window.reporting.EnableControl(ControlId::AddressBox, true);
    window.reporting.EnableControl(ControlId::StartButton, true);
    window.tasks.SetRunnerBusy(false);
    return 0;
}

}  // namespace quorbel
