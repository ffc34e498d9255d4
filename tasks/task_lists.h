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
    // Removes the front of the running list; nothing when it is empty.
    void TakeRunningFront();
    // The runner's moves: set endTime on the front record, append a copy to the finished (or, with partUrls
    // cleared, the failed) list and take the front, as one step. Nothing when the running list is empty.
    void FinishRunningFront(const std::string& endTime);
    void FailRunningFront(const std::string& endTime);
    bool RunnerBusy();
    void SetRunnerBusy(bool busy);
    // Removes the record at row of the finished or the failed list (the files it names stay); false when the row no
    // longer exists because the list changed since the page showed it.
    bool RemoveFinished(int row);
    bool RemoveFailed(int row);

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
