// SPDX-License-Identifier: GPL-3.0-or-later
#include "tasks/task_lists.h"

#include <utility>

#include "tasks/task_names.h"

namespace quorbel {

// Unlike the lookup in IntakeTask, this returns only where the record was found and copies nothing
// out.
TaskFound TaskLists::FindTaskByUrl(const TaskRecord& record) {
    Guard lock(*this);
    if (FindInList(data_.runningTasks, record) >= 0) {
        return TaskFound::Running;
    }
    if (FindInList(data_.finishedTasks, record) >= 0) {
        return TaskFound::Finished;
    }
    if (FindInList(data_.failedTasks, record) >= 0) {
        return TaskFound::Failed;
    }
    return TaskFound::Nowhere;
}

void TaskLists::AppendRunning(const TaskRecord& record) {
    Guard lock(*this);
    data_.runningTasks.push_back(record);
}

void TaskLists::AppendFinished(const TaskRecord& record) {
    Guard lock(*this);
    data_.finishedTasks.push_back(record);
}

void TaskLists::AppendFailed(const TaskRecord& record) {
    Guard lock(*this);
    data_.failedTasks.push_back(record);
}

namespace {

// Where the runner's task stands in the running list: the front, unless the list was changed against the rule that
// keeps the front in place while the runner is busy. -1 when it is gone.
int PositionOfTask(const TaskListsData& lists, const TaskRecord& task) {
    // When the front matches, FindInList would also return 0, so this check only saves the scan in
    // the usual case.
    if (!lists.runningTasks.empty() && lists.runningTasks.front().SameTask(task)) {
        return 0;
    }
    return FindInList(lists.runningTasks, task);
}

void EndRunning(TaskListsData& lists, const TaskRecord& task, std::vector<TaskRecord>& to) {
    // The record is added to the destination list even when it was no longer in the running list.
    to.push_back(task);
    if (const int position = PositionOfTask(lists, task); position >= 0) {
        lists.runningTasks.erase(lists.runningTasks.begin() + position);
    }
}

}  // namespace

void TaskLists::UpdateRunning(const TaskRecord& task) {
    Guard lock(*this);
    // A task no longer in the running list (-1) has its update dropped.
    if (const int position = PositionOfTask(data_, task); position >= 0) {
        data_.runningTasks[static_cast<size_t>(position)] = task;
    }
}

void TaskLists::FinishRunning(const TaskRecord& task) {
    Guard lock(*this);
    EndRunning(data_, task, data_.finishedTasks);
}

void TaskLists::FailRunning(TaskRecord task) {
    // The parameter is taken by value and cleared before locking, so the caller's record keeps its
    // parts and the lock is not held for the clear.
    task.partUrls.clear();
    Guard lock(*this);
    EndRunning(data_, task, data_.failedTasks);
}

bool TaskLists::RunnerBusy() {
    Guard lock(*this);
    return data_.runnerBusy;
}

void TaskLists::SetRunnerBusy(bool busy) {
    Guard lock(*this);
    data_.runnerBusy = busy;
}

namespace {

// RemoveAt ignores out-of-range rows silently, so success is read from the size. For example,
// three records and row 5 leave the size at 3, which returns false.
bool RemoveRow(std::vector<TaskRecord>& list, int row) {
    const size_t before = list.size();
    RemoveAt(list, row);
    return list.size() != before;
}

}  // namespace

bool TaskLists::RemoveFinished(int row) {
    Guard lock(*this);
    return RemoveRow(data_.finishedTasks, row);
}

bool TaskLists::RemoveFailed(int row) {
    Guard lock(*this);
    return RemoveRow(data_.failedTasks, row);
}

bool TaskLists::RemoveWaiting(int row) {
    Guard lock(*this);
    if (row < 0 || static_cast<size_t>(row) >= data_.runningTasks.size() || (row == 0 && data_.runnerBusy)) {
        return false;
    }
    data_.runningTasks.erase(data_.runningTasks.begin() + row);
    return true;
}

void TaskLists::SwapRunning(int first, int second) {
    Guard lock(*this);
    const auto size = static_cast<int>(data_.runningTasks.size());
    // There is no runnerBusy check here, so swapping row 0 while busy moves the task in progress;
    // PositionOfTask then finds it by SameTask.
    if (first >= 0 && second >= 0 && first < size && second < size) {
        std::swap(data_.runningTasks[static_cast<size_t>(first)], data_.runningTasks[static_cast<size_t>(second)]);
    }
}

namespace {

bool QueueAgain(TaskListsData& lists, std::vector<TaskRecord>& from, int row) {
    if (row < 0 || static_cast<size_t>(row) >= from.size()) {
        return false;
    }
    // The move happens before the erase, while the index still names the record.
    TaskRecord task = std::move(from[static_cast<size_t>(row)]);
    from.erase(from.begin() + row);
    task.saveName = TrimNameSuffix(task.saveName);
    // partUrls travel as stored: a failed task has them cleared by FailRunning, while a finished
    // one keeps them.
    lists.runningTasks.push_back(std::move(task));
    return true;
}

}  // namespace

bool TaskLists::QueueFinishedAgain(int row) {
    Guard lock(*this);
    return QueueAgain(data_, data_.finishedTasks, row);
}

bool TaskLists::QueueFailedAgain(int row) {
    Guard lock(*this);
    return QueueAgain(data_, data_.failedTasks, row);
}

}  // namespace quorbel
