#include "tasks/task_lists.h"

namespace quorbel {

TaskFound TaskLists::FindTaskByUrl(const TaskRecord& record) {
    std::lock_guard lock(mutex_);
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
    std::lock_guard lock(mutex_);
    data_.runningTasks.push_back(record);
}

void TaskLists::AppendFinished(const TaskRecord& record) {
    std::lock_guard lock(mutex_);
    data_.finishedTasks.push_back(record);
}

void TaskLists::AppendFailed(const TaskRecord& record) {
    std::lock_guard lock(mutex_);
    data_.failedTasks.push_back(record);
}

void TaskLists::TakeRunningFront() {
    std::lock_guard lock(mutex_);
    if (!data_.runningTasks.empty()) {
        data_.runningTasks.pop_front();
    }
}

bool TaskLists::RunnerBusy() {
    std::lock_guard lock(mutex_);
    return data_.runnerBusy;
}

void TaskLists::SetRunnerBusy(bool busy) {
    std::lock_guard lock(mutex_);
    data_.runnerBusy = busy;
}

}  // namespace quorbel
