// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/session_task_file.h"

#include <cassert>

namespace quorbel {

void SaveTaskFile(Session& session) {
    SaveTaskFile(session.tasks, session.programFolder, session.disk);
    session.taskNotes.Save(session.tasks, session.programFolder, session.disk);
}

void LoadTaskFile(Session& session) {
    session.taskNotes.Load(session.programFolder);
    if (LoadTaskFile(session.tasks, session.programFolder)) {
        CommitTaskLists(session);
    }
}

void CommitTaskLists(Session& session) {
    assert(!session.tasks.HeldByThisThread());
    session.window.RefreshTaskView(TaskView::Running);
    session.window.RefreshTaskView(TaskView::Finished);
    session.window.RefreshTaskView(TaskView::Failed);
    SaveTaskFile(session);
}

}  // namespace quorbel
