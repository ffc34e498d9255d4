// SPDX-License-Identifier: GPL-3.0-or-later
#include "tasks/task_file.h"

#include <cassert>
#include <cstdio>

#include "platform/atomic_file.h"
#include "platform/diagnostics.h"
#include "platform/own_text_file.h"
#include "platform/paths.h"
#include "text/c_numbers.h"

namespace quorbel {
namespace {

constexpr const char* kTaskFileVersion = "1.23";
constexpr const char* kRecordEnd = "###";

void AppendRecord(std::string& out, const TaskRecord& record) {
    AppendOwnFileLine(out, record.pageUrl);
    AppendOwnFileLine(out, record.saveName);
    AppendOwnFileLine(out, record.saveFolder);
    AppendOwnFileLine(out, record.startTime);
    AppendOwnFileLine(out, record.endTime);
    AppendOwnFileLine(out, FormatInt(static_cast<long long>(record.partUrls.size())));
    for (const auto& part : record.partUrls) {
        AppendOwnFileLine(out, part);
    }
    AppendOwnFileLine(out, record.commentUrl);
    AppendOwnFileLine(out, FormatInt(record.playerKind));
    AppendOwnFileLine(out, kRecordEnd);
}

template <typename List>
void AppendList(std::string& out, const List& list) {
    AppendOwnFileLine(out, FormatInt(static_cast<long long>(list.size())));
    for (const auto& record : list) {
        AppendRecord(out, record);
    }
}

// One record block; false when the file ends before its last line. The terminator's content is not checked.
bool ReadRecord(OwnFileLines& lines, TaskRecord& record) {
    for (std::string* field :
         {&record.pageUrl, &record.saveName, &record.saveFolder, &record.startTime, &record.endTime}) {
        auto line = lines.Next();
        if (!line) {
            return false;
        }
        *field = std::move(*line);
    }
    auto countLine = lines.Next();
    if (!countLine) {
        return false;
    }
    // The count is not trusted for a reservation: a damaged count must cost no more than the lines that exist.
    for (int count = CAtoi(*countLine); count > 0; --count) {
        auto part = lines.Next();
        if (!part) {
            return false;
        }
        record.partUrls.push_back(std::move(*part));
    }
    auto comment = lines.Next();
    auto kind = lines.Next();
    if (!comment || !kind || !lines.Next()) {
        return false;
    }
    record.commentUrl = std::move(*comment);
    record.playerKind = CAtoi(*kind);
    return true;
}

// Reads one list's count and records; false when the file ended inside a record, which ends the reading.
template <typename List>
bool ReadList(OwnFileLines& lines, List& list) {
    for (int count = CAtoi(lines.NextOrEmpty()); count > 0; --count) {
        TaskRecord record;
        if (!ReadRecord(lines, record)) {
            return false;
        }
        list.push_back(std::move(record));
    }
    return true;
}

}  // namespace

std::string TaskFilePath(const std::string& programFolder) {
    return JoinPath(programFolder, "tivok.task");
}

std::string FormatTaskFile(const TaskListsData& lists) {
    std::string out;
    AppendOwnFileLine(out, kTaskFileVersion);
    AppendList(out, lists.runningTasks);
    AppendList(out, lists.finishedTasks);
    AppendList(out, lists.failedTasks);
    return out;
}

bool ReadTaskFile(const std::string& path, TaskListsData& lists) {
    OwnFileLines lines(path);
    if (!lines.Opened() || lines.Next() != kTaskFileVersion) {
        return false;
    }
    // A damaged file keeps the records read whole and stops at the first one cut off.
    ReadList(lines, lists.runningTasks) && ReadList(lines, lists.finishedTasks) && ReadList(lines, lists.failedTasks);
    return true;
}

void SaveTaskFile(TaskLists& tasks, const std::string& programFolder, WriteLimit disk) {
    assert(!tasks.HeldByThisThread());
    // Taking the save lock before the copy makes the saves reach the disk in the order of their copies, so the
    // file never goes back to an older state; the list lock is held only for the copy.
    std::lock_guard saveLock(tasks.SaveMutex());
    const std::string bytes = tasks.WithLock([](TaskListsData& lists) { return FormatTaskFile(lists); });
    const std::string failure = ReplaceFileAtomically(TaskFilePath(programFolder), bytes, disk);
    if (!failure.empty()) {
        Diagnostic(DiagnosticKind::kLine, "%s\n", failure.c_str());
    }
}

bool LoadTaskFile(TaskLists& tasks, const std::string& programFolder) {
    RemoveLeftoverReplacements(TaskFilePath(programFolder));
    TaskListsData read;
    if (!ReadTaskFile(TaskFilePath(programFolder), read)) {
        return false;
    }
    tasks.WithLock([&read](TaskListsData& lists) {
        for (auto& record : read.runningTasks) {
            lists.runningTasks.push_back(std::move(record));
        }
        for (auto& record : read.finishedTasks) {
            lists.finishedTasks.push_back(std::move(record));
        }
        for (auto& record : read.failedTasks) {
            lists.failedTasks.push_back(std::move(record));
        }
    });
    return true;
}

}  // namespace quorbel
