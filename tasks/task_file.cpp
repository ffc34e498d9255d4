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

// One record block; false when the file ends before its last line or a count cannot be true (damage says why). A
// terminator other than "###" is read past, as the Windows program reads it, but the file is damaged.
bool ReadRecord(OwnFileLines& lines, TaskRecord& record, std::string& damage) {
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
    // Every segment address takes a line of at least one byte: a larger count is damage, never a reservation.
    const int count = CAtoi(*countLine);
    if (count > 0 && static_cast<size_t>(count) > lines.BytesLeft()) {
        damage = "a segment count of " + std::to_string(count) + " beyond the end of the file";
        return false;
    }
    for (int n = count; n > 0; --n) {
        auto part = lines.Next();
        if (!part) {
            return false;
        }
        record.partUrls.push_back(std::move(*part));
    }
    auto comment = lines.Next();
    auto kind = lines.Next();
    auto end = lines.Next();
    if (!comment || !kind || !end) {
        return false;
    }
    record.commentUrl = std::move(*comment);
    record.playerKind = CAtoi(*kind);
    if (*end != kRecordEnd && damage.empty()) {
        damage = "a record that does not end in \"###\"";
    }
    return true;
}

// Reads one list's count and records; false when the file ended inside them, which ends the reading.
template <typename List>
bool ReadList(OwnFileLines& lines, List& list, std::string& damage) {
    const auto countLine = lines.Next();
    if (!countLine) {
        return false;
    }
    for (int count = CAtoi(*countLine); count > 0; --count) {
        TaskRecord record;
        if (!ReadRecord(lines, record, damage)) {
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

OwnFileRead ReadTaskFile(const std::string& path, TaskListsData& lists) {
    OwnFileLines lines(path);
    OwnFileRead read = BeginOwnFile(lines, kTaskFileVersion);
    if (!read.Whole()) {
        return read;
    }
    // A damaged file keeps the records read whole and stops at the first one cut off.
    const bool ended = ReadList(lines, lists.runningTasks, read.damage) &&
                       ReadList(lines, lists.finishedTasks, read.damage) &&
                       ReadList(lines, lists.failedTasks, read.damage);
    EndOwnFile(lines, ended, "records", read);
    return read;
}

std::string SaveTaskFile(TaskLists& tasks, const std::string& programFolder, WriteLimit disk) {
    assert(!tasks.HeldByThisThread());
    // Taking the save lock before the copy makes the saves reach the disk in the order of their copies, so the
    // file never goes back to an older state; the list lock is held only for the copy.
    std::lock_guard saveLock(tasks.SaveMutex());
    const std::string bytes = tasks.WithLock([](TaskListsData& lists) { return FormatTaskFile(lists); });
    const std::string failure = ReplaceFileAtomically(TaskFilePath(programFolder), bytes, disk);
    if (!failure.empty()) {
        Diagnostic(DiagnosticKind::kLine, "%s\n", failure.c_str());
    }
    return failure;
}

OwnFileRead LoadTaskFile(TaskLists& tasks, const std::string& programFolder) {
    RemoveLeftoverReplacements(TaskFilePath(programFolder));
    TaskListsData read;
    const OwnFileRead result = ReadTaskFile(TaskFilePath(programFolder), read);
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
    return result;
}

}  // namespace quorbel
