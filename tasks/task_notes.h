// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the last run of a finished or failed task logged, and why a failed one failed, kept in a file of their own
// beside the task file ("tivok.task.notes"), so that the task file stays as it is and both survive a restart.
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/own_text_file.h"
#include "platform/write_limit.h"
#include "tasks/task_lists.h"

namespace quorbel {

struct TaskNote {
    std::string reason;  // one line; empty for a finished task
    std::string log;     // the run's log lines, CR LF ended
    bool operator==(const TaskNote&) const = default;
};

// The notes by list (TaskFound::Finished or TaskFound::Failed) and page address: a page finished once and failed
// later keeps both. Safe to use from any thread.
class TaskNotes {
  public:
    // A run's log beyond this many bytes keeps its end, where the failure is.
    static constexpr size_t kMaxLogBytes = 32 * 1024;
    // The finished tasks' logs together: the newest are kept, so that a long finished list keeps the file small.
    static constexpr size_t kMaxFinishedLogBytes = 1024 * 1024;

    void Set(TaskFound list, const std::string& pageUrl, TaskNote note);
    std::optional<TaskNote> Find(TaskFound list, const std::string& pageUrl) const;

    // Writes the notes of the tasks in the finished and the failed list, dropping the others; with none, the file
    // goes. Returns "" when saved, else the reason (the notes are a help, never a reason to stop a task). Never
    // called with the task-list lock held.
    std::string Save(TaskLists& tasks, const std::string& programFolder, WriteLimit disk = {});
    // Reads the file written by Save and tells how it read; a damaged file gives the notes read whole.
    OwnFileRead Load(const std::string& programFolder);

  private:
    using Notes = std::map<std::string, TaskNote>;
    Notes& NotesOf(TaskFound list) { return list == TaskFound::Finished ? finished_ : failed_; }

    mutable std::mutex mutex_;
    Notes failed_;
    Notes finished_;
};

std::string TaskNotesPath(const std::string& programFolder);

}  // namespace quorbel
