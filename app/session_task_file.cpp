// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/session_task_file.h"

#include <cassert>
#include <filesystem>

#include "app/own_files.h"

namespace quorbel {

// Both saves run and each failure is told on its own, so a failed task-file save still lets the
// notes be saved.
void SaveTaskFile(Session& session) {
    TellSaveFailure(session, SaveTaskFile(session.tasks, session.stateFolder, session.disk));
    TellSaveFailure(session, session.taskNotes.Save(session.tasks, session.stateFolder, session.disk));
}

void LoadTaskFile(Session& session) {
    // The notes are read first: whether they read whole decides below if a copy of them goes
    // beside a task file set aside.
    const OwnFileRead notes = session.taskNotes.Load(session.stateFolder);
    if (!notes.damage.empty()) {
        session.damagedFiles.Found(TaskNotesPath(session.stateFolder), notes.damage);
    }
    const std::string path = TaskFilePath(session.stateFolder);
    const OwnFileRead read = LoadTaskFile(session.tasks, session.stateFolder);
    if (!read.damage.empty()) {
        const DamagedFile kept = session.damagedFiles.Found(path, read.damage);
        // The notes of the tasks that could not be read would go with the next save: a copy stays beside the file.
        if (!kept.keptAs.empty() && notes.Whole()) {
            // A failed copy is ignored; loading goes on with what could be read.
            std::error_code ignored;
            std::filesystem::copy_file(TaskNotesPath(session.stateFolder), kept.keptAs + ".notes", ignored);
        }
    }
    if (!read.missing) {
        CommitTaskLists(session);
    }
}

void CommitTaskLists(Session& session) {
    // Checked only in debug builds; with the lock held here, the window's refresh would wait on
    // this thread.
    assert(!session.tasks.HeldByThisThread());
    session.window.RefreshTaskView(TaskView::Running);
    session.window.RefreshTaskView(TaskView::Finished);
    session.window.RefreshTaskView(TaskView::Failed);
    SaveTaskFile(session);
}

}  // namespace quorbel
