#include "tasks/task_lists.h"

namespace quorbel {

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

void TaskLists::TakeRunningFront() {
    Guard lock(*this);
    if (!data_.runningTasks.empty()) {
        data_.runningTasks.pop_front();
    }
}

void TaskLists::FinishRunningFront(const std::string& endTime) {
    Guard lock(*this);
    if (data_.runningTasks.empty()) {
        return;
    }
    TaskRecord& front = data_.runningTasks.front();
    front.endTime = endTime;
    data_.finishedTasks.push_back(std::move(front));
    data_.runningTasks.pop_front();
}

void TaskLists::FailRunningFront(const std::string& endTime) {
    Guard lock(*this);
    if (data_.runningTasks.empty()) {
        return;
    }
    TaskRecord& front = data_.runningTasks.front();
    front.endTime = endTime;
    front.partUrls.clear();
    data_.failedTasks.push_back(std::move(front));
    data_.runningTasks.pop_front();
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

}  // namespace quorbel
