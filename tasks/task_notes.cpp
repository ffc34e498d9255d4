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

// A count, then for each note its page address, its reason, the count of its log lines and those lines.
void AppendNotes(std::string& out, const std::map<std::string, TaskNote>& notes) {
    AppendOwnFileLine(out, FormatInt(static_cast<long long>(notes.size())));
    for (const auto& [pageUrl, note] : notes) {
        const std::vector<std::string_view> lines = LogLines(note.log);
        AppendOwnFileLine(out, pageUrl);
        AppendOwnFileLine(out, note.reason);
        AppendOwnFileLine(out, FormatInt(static_cast<long long>(lines.size())));
        for (std::string_view line : lines) {
            AppendOwnFileLine(out, line);
        }
    }
}

// Reads what AppendNotes wrote into notes, each note whole; false when the file ended or broke off inside them, or a
// count cannot be true (damage says why).
bool ReadNotes(OwnFileLines& lines, std::map<std::string, TaskNote>& notes, std::string& damage) {
    const auto countLine = lines.Next();
    if (!countLine) {
        return false;
    }
    for (int count = CAtoi(*countLine); count > 0; --count) {
        auto pageUrl = lines.Next();
        auto reason = lines.Next();
        auto logCount = lines.Next();
        if (!pageUrl || !reason || !logCount) {
            return false;
        }
        // Every log line takes at least one byte of the file: a larger count is damage, never a reservation.
        const int logLines = CAtoi(*logCount);
        if (logLines > 0 && static_cast<size_t>(logLines) > lines.BytesLeft()) {
            damage = "a log of " + std::to_string(logLines) + " lines beyond the end of the file";
            return false;
        }
        TaskNote note{std::move(*reason), {}};
        for (int n = logLines; n > 0; --n) {
            auto line = lines.Next();
            if (!line) {
                return false;
            }
            note.log += *line + "\r\n";
        }
        notes[std::move(*pageUrl)] = std::move(note);
    }
    return true;
}

}  // namespace

std::string TaskNotesPath(const std::string& programFolder) {
    return JoinPath(programFolder, "tivok.task.notes");
}

void TaskNotes::Set(TaskFound list, const std::string& pageUrl, TaskNote note) {
    note.log = LogEnd(std::move(note.log));
    std::lock_guard lock(mutex_);
    NotesOf(list)[pageUrl] = std::move(note);
}

std::optional<TaskNote> TaskNotes::Find(TaskFound list, const std::string& pageUrl) const {
    std::lock_guard lock(mutex_);
    const Notes& notes = list == TaskFound::Finished ? finished_ : failed_;
    const auto found = notes.find(pageUrl);
    if (found == notes.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::string TaskNotes::Save(TaskLists& tasks, const std::string& programFolder, WriteLimit disk) {
    // Under the task file's save lock, so that saves reach the disk in the order of their copies.
    std::lock_guard saveLock(tasks.SaveMutex());
    std::set<std::string> failed;
    std::vector<std::string> finishedNewestFirst;
    tasks.WithLock([&](TaskListsData& lists) {
        for (const TaskRecord& task : lists.failedTasks) {
            failed.insert(task.pageUrl);
        }
        for (auto task = lists.finishedTasks.rbegin(); task != lists.finishedTasks.rend(); ++task) {
            finishedNewestFirst.push_back(task->pageUrl);
        }
    });
    std::string out;
    {
        std::lock_guard lock(mutex_);
        std::erase_if(failed_, [&failed](const auto& note) { return failed.count(note.first) == 0; });
        Notes finished;
        size_t logBytes = 0;
        for (const std::string& pageUrl : finishedNewestFirst) {
            const auto found = finished_.find(pageUrl);
            if (found == finished_.end()) {
                continue;  // none, or a page listed twice
            }
            logBytes += found->second.log.size();
            if (logBytes > kMaxFinishedLogBytes) {
                break;
            }
            finished.insert(finished_.extract(found));
        }
        finished_ = std::move(finished);
        if (failed_.empty() && finished_.empty()) {
            std::remove(TaskNotesPath(programFolder).c_str());
            return {};
        }
        AppendOwnFileLine(out, kNotesFileVersion);
        // The finished tasks' logs follow the failed tasks' notes, so that a reader of the failed ones alone still
        // reads the file.
        AppendNotes(out, failed_);
        AppendNotes(out, finished_);
    }
    const std::string failure = ReplaceFileAtomically(TaskNotesPath(programFolder), out, disk);
    if (!failure.empty()) {
        Diagnostic(DiagnosticKind::kLine, "%s\n", failure.c_str());
    }
    return failure;
}

OwnFileRead TaskNotes::Load(const std::string& programFolder) {
    RemoveLeftoverReplacements(TaskNotesPath(programFolder));
    OwnFileLines lines(TaskNotesPath(programFolder));
    OwnFileRead read = BeginOwnFile(lines, kNotesFileVersion);
    if (!read.Whole()) {
        return read;
    }
    Notes failed;
    Notes finished;
    const bool ended = ReadNotes(lines, failed, read.damage) && ReadNotes(lines, finished, read.damage);
    EndOwnFile(lines, ended, "notes", read);
    std::lock_guard lock(mutex_);
    for (auto& [pageUrl, note] : failed) {
        failed_[pageUrl] = std::move(note);
    }
    for (auto& [pageUrl, note] : finished) {
        finished_[pageUrl] = std::move(note);
    }
    return read;
}

}  // namespace quorbel
