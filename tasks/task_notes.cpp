// SPDX-License-Identifier: GPL-3.0-or-later
#include "tasks/task_notes.h"

#include <cstdio>
#include <set>
#include <string_view>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/diagnostics.h"
#include "platform/own_text_file.h"
#include "platform/paths.h"
#include "text/c_numbers.h"

namespace quorbel {
namespace {

constexpr const char* kNotesFileVersion = "quorbel-task-notes 1";

// The log's lines without their line ends.
std::vector<std::string_view> LogLines(std::string_view log) {
    std::vector<std::string_view> lines;
    while (!log.empty()) {
        const size_t end = log.find('\n');
        std::string_view line = log.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        log = end == std::string_view::npos ? std::string_view() : log.substr(end + 1);
    }
    return lines;
}

// The end of the log, cut at a line start.
std::string LogEnd(std::string log) {
    if (log.size() <= TaskNotes::kMaxLogBytes) {
        return log;
    }
    size_t from = log.size() - TaskNotes::kMaxLogBytes;
    const size_t lineStart = log.find('\n', from);
    from = lineStart == std::string::npos ? from : lineStart + 1;
    return log.substr(from);
}

}  // namespace

std::string TaskNotesPath(const std::string& programFolder) {
    return JoinPath(programFolder, "tivok.task.notes");
}

void TaskNotes::Set(const std::string& pageUrl, TaskNote note) {
    note.log = LogEnd(std::move(note.log));
    std::lock_guard lock(mutex_);
    notes_[pageUrl] = std::move(note);
}

std::optional<TaskNote> TaskNotes::Find(const std::string& pageUrl) const {
    std::lock_guard lock(mutex_);
    const auto found = notes_.find(pageUrl);
    if (found == notes_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void TaskNotes::Save(TaskLists& tasks, const std::string& programFolder, WriteLimit disk) {
    // Under the task file's save lock, so that saves reach the disk in the order of their copies.
    std::lock_guard saveLock(tasks.SaveMutex());
    std::set<std::string> failed;
    tasks.WithLock([&failed](TaskListsData& lists) {
        for (const TaskRecord& task : lists.failedTasks) {
            failed.insert(task.pageUrl);
        }
    });
    std::string out;
    {
        std::lock_guard lock(mutex_);
        std::erase_if(notes_, [&failed](const auto& note) { return failed.count(note.first) == 0; });
        if (notes_.empty()) {
            std::remove(TaskNotesPath(programFolder).c_str());
            return;
        }
        AppendOwnFileLine(out, kNotesFileVersion);
        AppendOwnFileLine(out, FormatInt(static_cast<long long>(notes_.size())));
        for (const auto& [pageUrl, note] : notes_) {
            const std::vector<std::string_view> lines = LogLines(note.log);
            AppendOwnFileLine(out, pageUrl);
            AppendOwnFileLine(out, note.reason);
            AppendOwnFileLine(out, FormatInt(static_cast<long long>(lines.size())));
            for (std::string_view line : lines) {
                AppendOwnFileLine(out, line);
            }
        }
    }
    const std::string failure = ReplaceFileAtomically(TaskNotesPath(programFolder), out, disk);
    if (!failure.empty()) {
        Diagnostic(DiagnosticKind::kLine, "%s\n", failure.c_str());
    }
}

void TaskNotes::Load(const std::string& programFolder) {
    RemoveLeftoverReplacements(TaskNotesPath(programFolder));
    OwnFileLines lines(TaskNotesPath(programFolder));
    if (!lines.Opened() || lines.Next() != kNotesFileVersion) {
        return;
    }
    std::map<std::string, TaskNote> read;
    for (int count = CAtoi(lines.NextOrEmpty()); count > 0; --count) {
        auto pageUrl = lines.Next();
        auto reason = lines.Next();
        auto logCount = lines.Next();
        if (!pageUrl || !reason || !logCount) {
            break;
        }
        TaskNote note{std::move(*reason), {}};
        bool whole = true;
        for (int n = CAtoi(*logCount); n > 0; --n) {
            auto line = lines.Next();
            if (!line) {
                whole = false;
                break;
            }
            note.log += *line + "\r\n";
        }
        if (!whole) {
            break;
        }
        read[std::move(*pageUrl)] = std::move(note);
    }
    std::lock_guard lock(mutex_);
    for (auto& [pageUrl, note] : read) {
        notes_[pageUrl] = std::move(note);
    }
}

}  // namespace quorbel
