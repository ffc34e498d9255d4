#include "tasks/intake.h"

#include "tasks/task_file.h"
#include "tasks/task_steps.h"
#include "text/paths.h"

namespace quorbel {
namespace {

// Offers to download a finished or failed task again; on OK moves the record (all its fields) to the running list.
template <typename List>
void OfferAgain(MainWindowState& window, const TaskRecord& record, const TaskRecord& lastRun, List TaskListsData::*list,
                const char* question) {
    // The question is asked outside the lock, with the name from the copy taken during the lookup,
    // so the lists may change while it is open.
    const MessageAnswer answer =
        window.window.ShowMessage(question, lastRun.saveName, MessageButtons::OkCancel, MessageOwner::MainWindow);
    if (answer != MessageAnswer::Ok) {
        return;
    }
    // Because of that, the record is searched for again by SameTask rather than by the earlier
    // position. If it has vanished meanwhile, lastRun is still appended to the running list.
    window.tasks.WithLock([&](TaskListsData& lists) {
        auto& from = lists.*list;
        const int position = FindInList(from, record);
        if (position >= 0) {
            from.erase(from.begin() + position);
        }
        lists.runningTasks.push_back(lastRun);
    });
}

}  // namespace

bool IntakeTask(MainWindowState& window, const std::string& text, IntakePath path, const TaskSteps& steps) {
    (void)path;  // the paths differ only in their callers; intake itself runs the same steps for both
    if (text.find("http://") == std::string::npos) {
        window.window.ShowMessage("插入姿势不对", ApplicationName(), MessageButtons::Ok, MessageOwner::MainWindow);
        return false;
    }
    TaskRecord record;
    record.pageUrl = text;

    // The lookup and the copy out run under one lock, so the copy is of the record the lookup found.
    TaskRecord lastRun;
    const TaskFound found = window.tasks.WithLock([&](TaskListsData& lists) {
        if (FindInList(lists.runningTasks, record) >= 0) {
            return TaskFound::Running;
        }
        if (const int i = FindInList(lists.finishedTasks, record); i >= 0) {
            lastRun = lists.finishedTasks[i];
            return TaskFound::Finished;
        }
        if (const int i = FindInList(lists.failedTasks, record); i >= 0) {
            lastRun = lists.failedTasks[i];
            return TaskFound::Failed;
        }
        return TaskFound::Nowhere;
    });

    switch (found) {
        case TaskFound::Nowhere:
            // A resolve result of -1 breaks out without appending anything, but the commit below
            // still runs and the function still returns true.
            if (steps.resolve(record.pageUrl, window.settings.Get().serverAddress, window, record) == -1) {
                window.window.ShowMessage("url解析出错，不能被添加，请检查服务器IP设置以及地址栏填写是否有误！",
                                          ApplicationName(), MessageButtons::Ok, MessageOwner::MainWindow);
                break;
            }
            window.window.ConfirmSaveName(record);
            window.tasks.AppendRunning(record);
            break;
        case TaskFound::Finished:
            OfferAgain(window, record, lastRun, &TaskListsData::finishedTasks, "任务已完成，是否重新下载？");
            break;
        case TaskFound::Failed:
            OfferAgain(window, record, lastRun, &TaskListsData::failedTasks, "任务以前下载出错被中断，是否重新下载？");
            break;
        case TaskFound::Running:
            break;
    }
    // This also runs after a cancelled offer and for an address that is already running.
    CommitTaskLists(window);
    return true;
}

bool StartDownloads(MainWindowState& window, const TaskSteps& steps) {
    // With tasks still queued, the address box is not read at all and true is returned.
    const bool queueEmpty = window.tasks.WithLock([](TaskListsData& lists) { return lists.runningTasks.empty(); });
    if (!queueEmpty) {
        return true;
    }
    const std::string text = window.window.AddressBoxText();
    if (text.empty()) {
        return true;
    }
    return IntakeTask(window, text, IntakePath::Start, steps);
}

int AddTaskFromClipboard(MainWindowState& window, const TaskSteps& steps) {
    const ClipboardText clipboard = window.window.ReadClipboardText();
    const std::string text = clipboard.opened ? clipboard.text : window.window.AddressBoxText();
    window.reporting.EnableControl(ControlId::AddressBox, true);
    window.reporting.EnableControl(ControlId::AddButton, true);
    // The intake result is dropped, so the caller always gets 0.
    IntakeTask(window, text, IntakePath::Add, steps);
    return 0;
}

}  // namespace quorbel
