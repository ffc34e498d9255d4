// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/session_task_file.h"

#include <cassert>

namespace quorbel {

void SaveTaskFile(Session& session) {
    SaveTaskFile(session.tasks, session.stateFolder, session.disk);
    session.taskNotes.Save(session.tasks, session.stateFolder, session.disk);
}

void LoadTaskFile(Session& session) {
    session.taskNotes.Load(session.stateFolder);
    if (LoadTaskFile(session.tasks, session.stateFolder)) {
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
