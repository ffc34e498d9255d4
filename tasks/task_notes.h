// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Why a failed task failed and what its last run logged, kept in a file of their own beside the task file
// ("tivok.task.notes"), so that the task file stays as it is and the reason survives a restart.
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/write_limit.h"
#include "tasks/task_lists.h"

namespace quorbel {

struct TaskNote {
    std::string reason;  // one line
    std::string log;     // the run's log lines, CR LF ended
    bool operator==(const TaskNote&) const = default;
};

// The notes by page address. Safe to use from any thread.
class TaskNotes {
  public:
    // A run's log beyond this many bytes keeps its end, where the failure is.
    static constexpr size_t kMaxLogBytes = 32 * 1024;

    void Set(const std::string& pageUrl, TaskNote note);
    std::optional<TaskNote> Find(const std::string& pageUrl) const;

    // Writes the notes of the tasks in the failed list, dropping the others; with none, the file goes. Failures
    // are not reported: the notes are a help, never a reason to stop. Never called with the task-list lock held.
    void Save(TaskLists& tasks, const std::string& programFolder, WriteLimit disk = {});
    // Reads the file written by Save; a missing or damaged file gives the notes read whole.
    void Load(const std::string& programFolder);

  private:
    mutable std::mutex mutex_;
    std::map<std::string, TaskNote> notes_;
};

std::string TaskNotesPath(const std::string& programFolder);

}  // namespace quorbel
