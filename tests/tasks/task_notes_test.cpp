// SPDX-License-Identifier: GPL-3.0-or-later
#include "tasks/task_notes.h"

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "tests/support/temp_folder.h"

namespace quorbel {
namespace {

using testing::ReadFileBytes;
using testing::TempFolder;

// The address doubles as the save name, so each record differs from the others in both fields.
TaskRecord Task(const std::string& url) {
    TaskRecord task;
    task.pageUrl = url;
    task.saveName = url;
    return task;
}

// The finished logs that fit are the newest; a page both finished and failed keeps both notes across a restart; a
// note goes with its task's record, and the file with the last note.
TEST(TaskNotes, KeepTheNewestFinishedLogsAndFollowTheirRecords) {
    TempFolder folder;
    TaskLists tasks;
    TaskNotes notes;
    const std::string line(1000, 'x');
    std::string log;
    // Lines of 1000 bytes plus CRLF are added until the log reaches kMaxLogBytes, so every
    // finished note needs cutting.
    while (log.size() < TaskNotes::kMaxLogBytes) {
        log += line + "\r\n";
    }
    // Eight more logs than the finished budget holds at the per-log limit, so the oldest finished
    // notes must be dropped on save.
    const int count = static_cast<int>(TaskNotes::kMaxFinishedLogBytes / TaskNotes::kMaxLogBytes) + 8;
    for (int i = 0; i < count; ++i) {
        const std::string url = "http://v/" + std::to_string(i);
        tasks.AppendFinished(Task(url));
        // The index line goes first, so a log cut down to its end loses it; the check on the kept
        // log relies on that.
        notes.Set(TaskFound::Finished, url, {{}, std::to_string(i) + "\r\n" + log});
    }
    tasks.AppendFailed(Task("http://v/0"));
    notes.Set(TaskFound::Failed, "http://v/0", {"服务器拒绝了连接", "下载第1段视频\r\n"});
    notes.Save(tasks, folder.Path());
    // The file may exceed the finished-log budget by at most 64 KiB.
    EXPECT_LE(ReadFileBytes(TaskNotesPath(folder.Path())).size(), TaskNotes::kMaxFinishedLogBytes + 64 * 1024);

    TaskNotes read;
    read.Load(folder.Path());
    const std::string newest = "http://v/" + std::to_string(count - 1);
    ASSERT_TRUE(read.Find(TaskFound::Finished, newest));
    EXPECT_LE(read.Find(TaskFound::Finished, newest)->log.size(), TaskNotes::kMaxLogBytes);
    EXPECT_EQ(read.Find(TaskFound::Finished, newest)->log.substr(0, line.size()), line) << "the end of a long log";
    // The oldest finished note was dropped for space, while the failed note for the same address
    // survived.
    EXPECT_FALSE(read.Find(TaskFound::Finished, "http://v/0"));
    EXPECT_EQ(read.Find(TaskFound::Failed, "http://v/0"), (TaskNote{"服务器拒绝了连接", "下载第1段视频\r\n"}));
    EXPECT_FALSE(read.Find(TaskFound::Failed, newest));

    // With the failed list cleared, the next Save also drops the failed note from these notes,
    // since a note goes with its task's record.
    tasks.WithLock([](TaskListsData& lists) { lists.failedTasks.clear(); });
    read.Save(tasks, folder.Path());
    EXPECT_FALSE(read.Find(TaskFound::Failed, "http://v/0"));
    EXPECT_TRUE(read.Find(TaskFound::Finished, newest));
    tasks.WithLock([](TaskListsData& lists) { lists.finishedTasks.clear(); });
    read.Save(tasks, folder.Path());
    // With no records left, Save leaves no notes file at all.
    EXPECT_FALSE(PathExists(TaskNotesPath(folder.Path())));
}

}  // namespace
}  // namespace quorbel
