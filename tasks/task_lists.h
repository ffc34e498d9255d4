// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The three task lists of the main window and the flag of the task runner, behind one task-list lock.
// The lock is never held while waiting for the window thread.
#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tasks/task_record.h"

namespace quorbel {

struct TaskListsData {
    std::deque<TaskRecord> runningTasks;  // the runner takes from the front
    std::vector<TaskRecord> finishedTasks;
    std::vector<TaskRecord> failedTasks;
    bool runnerBusy = false;  // while set, the front of runningTasks is the task in progress
};

// Where FindTaskByUrl found a record.
enum class TaskFound : int { Nowhere = 0, Running = 1, Finished = 2, Failed = 3 };

class TaskLists {
  public:
    // Runs a compound step (find, copy out, remove, append) under the lock and returns what the step returns.
    template <typename Step>
    decltype(auto) WithLock(Step&& step) {
        Guard lock(*this);
        return step(data_);
    }

    // 1 running, else 2 finished, else 3 failed, else 0; lists searched in that order, front to back.
    TaskFound FindTaskByUrl(const TaskRecord& record);
    void AppendRunning(const TaskRecord& record);
    void AppendFinished(const TaskRecord& record);
    void AppendFailed(const TaskRecord& record);
    // The runner's record of the task in progress replaces the one in the running list.
    void UpdateRunning(const TaskRecord& task);
    // The runner's end of a task: the record as the runner left it goes to the finished list, or, with its partUrls
    // cleared so that it is resolved again when queued again, to the failed list. It leaves the running list, found
    // at the front or, when the list was changed meanwhile, by SameTask.
    void FinishRunning(const TaskRecord& task);
    void FailRunning(TaskRecord task);
    bool RunnerBusy();
    void SetRunnerBusy(bool busy);
    // Removes the record at row of the finished or the failed list (the files it names stay); false when the row no
    // longer exists because the list changed since the page showed it.
    bool RemoveFinished(int row);
    bool RemoveFailed(int row);
    // The running page's moves. A waiting task leaves the list (never the task in progress); false when the row is
    // gone or in progress.
    bool RemoveWaiting(int row);
    // Two rows of the running list change places; nothing when either is outside the list.
    void SwapRunning(int first, int second);
    // A finished or failed task goes back to the end of the running list, its name without the numbered suffix
    // that a rename on collision gave it; false when the row no longer exists.
    bool QueueFinishedAgain(int row);
    bool QueueFailedAgain(int row);

    // Whether the calling thread holds the task-list lock: a commit or a wait for the window from inside a locked
    // step would deadlock, and this lets such a call fail loudly in a debug build instead.
    bool HeldByThisThread() const { return owner_.load() == std::this_thread::get_id(); }

    // Serialises the writes of the task file. Taken before the task-list lock and never while holding it.
    std::mutex& SaveMutex() { return saveMutex_; }

  private:
    class Guard {
      public:
        explicit Guard(TaskLists& lists) : lists_(lists) {
            lists_.mutex_.lock();
            lists_.owner_.store(std::this_thread::get_id());
        }
        ~Guard() {
            lists_.owner_.store(std::thread::id());
            lists_.mutex_.unlock();
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

      private:
        TaskLists& lists_;
    };

    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    std::mutex saveMutex_;
    TaskListsData data_;
};

// Position of the first record of the list that is the same task, -1 when none. Call under the lock.
template <typename List>
int FindInList(const List& list, const TaskRecord& record) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].SameTask(record)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Removes the record at the position, keeping the order of the others; nothing when the position is outside the
// list (the list may have changed since a page showed it). Call under the lock.
template <typename List>
void RemoveAt(List& list, int position) {
    if (position >= 0 && static_cast<size_t>(position) < list.size()) {
        list.erase(list.begin() + position);
    }
}

}  // namespace quorbel
