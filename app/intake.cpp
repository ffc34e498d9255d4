// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/intake.h"

#include "app/session_task_file.h"
#include "app/task_steps.h"
#include "platform/paths.h"

namespace quorbel {
namespace {

// Offers to download a finished or failed task again; on OK moves the record (all its fields) to the running list. A
// finished entry stays where it is until the new run finishes (the runner replaces it then): a run that fails or is
// cancelled leaves the finished files in their list, still playable.
template <typename List>
void OfferAgain(Session& session, const TaskRecord& record, const TaskRecord& lastRun, List TaskListsData::*list,
                const char* question) {
    const MessageAnswer answer =
        session.window.ShowMessage(question, lastRun.saveName, MessageButtons::OkCancel, MessageOwner::MainWindow);
    if (answer != MessageAnswer::Ok) {
        return;
    }
    session.tasks.WithLock([&](TaskListsData& lists) {
        auto& from = lists.*list;
        const int position = FindInList(from, record);
        if (position >= 0 && list != &TaskListsData::finishedTasks) {
            from.erase(from.begin() + position);
        }
        lists.runningTasks.push_back(lastRun);
    });
}

}  // namespace

bool IntakeTask(Session& session, const std::string& text, const TaskSteps& steps) {
    if (text.find("http://") == std::string::npos) {
        session.window.ShowMessage("插入姿势不对", ApplicationName(), MessageButtons::Ok, MessageOwner::MainWindow);
        return false;
    }
    TaskRecord record;
    record.pageUrl = text;

    // The lookup and the copy out run under one lock, so the copy is of the record the lookup found.
    TaskRecord lastRun;
    const TaskFound found = session.tasks.WithLock([&](TaskListsData& lists) {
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
        case TaskFound::Nowhere: {
            const StepContext context = StepContextOf(session);
            const Outcome resolved = steps.resolve(record.pageUrl, context.settings.serverAddress, context, record);
            if (!resolved) {
                constexpr const char* kNotResolved =
                    "url解析出错，不能被添加，请检查服务器IP设置以及地址栏填写是否有误！";
                // A failure the transfer's box has just told is not told in a second box.
                if (resolved.Kind() == OutcomeKind::Reported) {
                    session.reporting.AppendLog(std::string(kNotResolved) + "\r\n");
                } else {
                    session.window.ShowMessage(kNotResolved, ApplicationName(), MessageButtons::Ok,
                                               MessageOwner::MainWindow);
                }
                break;
            }
            session.window.ConfirmSaveName(record);
            session.tasks.AppendRunning(record);
            break;
        }
        case TaskFound::Finished:
            OfferAgain(session, record, lastRun, &TaskListsData::finishedTasks, "任务已完成，是否重新下载？");
            break;
        case TaskFound::Failed:
            OfferAgain(session, record, lastRun, &TaskListsData::failedTasks, "任务以前下载出错被中断，是否重新下载？");
            break;
        case TaskFound::Running:
            break;
    }
    CommitTaskLists(session);
    return true;
}

bool StartDownloads(Session& session, const TaskSteps& steps) {
    const bool queueEmpty = session.tasks.WithLock([](TaskListsData& lists) { return lists.runningTasks.empty(); });
    if (!queueEmpty) {
        return true;
    }
    const std::string text = session.window.AddressBoxText();
    if (text.empty()) {
        return true;
    }
    return IntakeTask(session, text, steps);
}

void HoldAddControls(Session& session) {
    session.reporting.EnableControl(ControlId::AddressBox, false);
    session.reporting.EnableControl(ControlId::AddButton, false);
}

int AddTaskFromClipboard(Session& session, const TaskSteps& steps) {
    const ClipboardText clipboard = session.window.ReadClipboardText();
    const std::string text = clipboard.opened ? clipboard.text : session.window.AddressBoxText();
    session.reporting.EnableControl(ControlId::AddressBox, true);
    session.reporting.EnableControl(ControlId::AddButton, true);
    IntakeTask(session, text, steps);
    return 0;
}

int AddTasks(Session& session, const std::vector<std::string>& addresses, const TaskSteps& steps) {
    for (const std::string& address : addresses) {
        IntakeTask(session, address, steps);
    }
    session.reporting.EnableControl(ControlId::AddressBox, true);
    session.reporting.EnableControl(ControlId::AddButton, true);
    return 0;
}

}  // namespace quorbel
