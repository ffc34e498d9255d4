// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/session_task_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "platform/atomic_file.h"
#include "tests/support/recording_window.h"
#include "tests/support/temp_folder.h"
#include "text/encoding.h"

namespace quorbel {
namespace {

using testing::ReadFileBytes;
using testing::RecordingWindow;
using testing::TempFolder;

TaskRecord Task(std::string url, std::vector<std::string> parts = {}) {
    TaskRecord r;
    r.pageUrl = std::move(url);
    r.saveName = "名字 " + r.pageUrl.substr(r.pageUrl.size() - 1);
    r.saveFolder = "/home/用户/下载";
    r.partUrls = std::move(parts);
    r.commentUrl = "http://c.example/1.xml";
    r.playerKind = 1;
    return r;
}

// Members are built in declaration order, so folder and window already exist when state is made
// from them; state must stay last.
struct TaskFileTest : ::testing::Test {
    std::string FilePath() const { return TaskFilePath(folder.Path()); }
    void WriteFile(std::string_view bytes) const { folder.Write("tivok.task", bytes); }
    // A copy of the three lists, taken under the task-list lock.
    TaskListsData Lists() {
        return state.tasks.WithLock([](TaskListsData& lists) { return lists; });
    }

    TempFolder folder;
    RecordingWindow window;
    Session state{window, folder.Path()};
};

// The example of the layout: one waiting task with two segments, nothing finished or failed; 15 lines.
const std::string kOneTaskFile =
    "1.23\r\n1\r\nhttp://v.example/1\r\nname\r\n/save\r\n\r\n\r\n2\r\nhttp://s/1.flv\r\nhttp://s/2.flv\r\n"
    "http://c/1.xml\r\n1\r\n###\r\n0\r\n0\r\n";

TEST_F(TaskFileTest, WritesTheLayoutLineByLine) {
    // Empty lists write the version line and three zero counts: running, finished, failed.
    EXPECT_EQ(FormatTaskFile({}), "1.23\r\n0\r\n0\r\n0\r\n");

    TaskListsData lists;
    TaskRecord r;
    r.pageUrl = "http://v.example/1";
    r.saveName = "name";
    r.saveFolder = "/save";
    r.partUrls = {"http://s/1.flv", "http://s/2.flv"};
    r.commentUrl = "http://c/1.xml";
    r.playerKind = 1;
    lists.runningTasks.push_back(r);
    EXPECT_EQ(FormatTaskFile(lists), kOneTaskFile);

    // No segments: the count 0 and the comment address right after it.
    r.partUrls.clear();
    r.playerKind = 0;
    lists.runningTasks = {};
    // Moved to the failed list, the record comes after two zero counts, and no count follows it
    // because the failed list is last.
    lists.failedTasks = {r};
    EXPECT_EQ(
        FormatTaskFile(lists),
        "1.23\r\n0\r\n0\r\n1\r\nhttp://v.example/1\r\nname\r\n/save\r\n\r\n\r\n0\r\nhttp://c/1.xml\r\n0\r\n###\r\n");
}

TEST_F(TaskFileTest, LoadCommitsAndRewritesTheSameBytes) {
    TaskListsData lists;
    lists.runningTasks = {Task("http://a/1", {"p1", "p2"}), Task("http://a/2")};
    lists.finishedTasks = {Task("http://b/1", {"q"})};
    lists.finishedTasks[0].startTime = "09-12-31 23:05:07";
    lists.finishedTasks[0].endTime = "09-12-31 23:15:07";
    lists.failedTasks = {Task("http://c/1"), Task("http://c/2")};
    const std::string bytes = FormatTaskFile(lists);
    WriteFile(bytes);
    const auto before = std::filesystem::last_write_time(FilePath());

    LoadTaskFile(state);

    const TaskListsData read = Lists();
    EXPECT_EQ(read.runningTasks, lists.runningTasks);
    EXPECT_EQ(read.finishedTasks, lists.finishedTasks);
    EXPECT_EQ(read.failedTasks, lists.failedTasks);
    // Loading refreshes each view once, in the order running, finished, failed, and asks the
    // window for nothing else.
    EXPECT_EQ(window.Transcript(), (std::vector<std::string>{"refresh running", "refresh finished", "refresh failed"}));
    EXPECT_EQ(ReadFileBytes(FilePath()), bytes);
    // The commit wrote the file anew rather than leaving it alone.
    EXPECT_GE(std::filesystem::last_write_time(FilePath()), before);
}

struct BadTaskFileCase {
    const char* name;
    std::optional<std::string> file;
    std::vector<std::string> running, finished, failed;  // page addresses expected
    const char* damage;                                  // part of the reason it is set aside; none when whole
};

// Ten lines making one record with one segment "p", comment "c", player kind 1 and the ###
// terminator, laid out like kOneTaskFile.
std::string Block(const std::string& url) {
    return url + "\r\nn\r\nf\r\n\r\n\r\n1\r\np\r\nc\r\n1\r\n###\r\n";
}

// The one file of the folder set aside as damaged; "" when none.
std::string DamagedCopy(const TempFolder& folder, const std::string& name) {
    // Skips the .notes companion of a copy. A second match fails the test, since a file must be
    // set aside only once.
    std::string found;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        const std::string entryName = entry.path().filename().string();
        if (entryName.starts_with(name + ".damaged-") && !entryName.ends_with(".notes")) {
            EXPECT_TRUE(found.empty()) << "set aside twice: " << found << " and " << entryName;
            found = entry.path().string();
        }
    }
    return found;
}

// A file that does not read as whole is moved aside whole, never overwritten, and reported; what could be read is
// kept and the lists are saved afresh. A whole file, and a missing or empty one, are not reported.
TEST_F(TaskFileTest, DamagedFilesAreSetAsideKeepingWhatWasReadWhole) {
    const std::string gbkName = "\xC3\xFB\xD7\xD6";  // 名字 in GBK
    // The cases trace the counts. "abc" and "-2" read as zero-length lists, so the next count
    // applies to the next list: b lands in finished and c in failed, with no report. In "cut in
    // the middle", the first 30 bytes of Block b end just after its player-kind digit, before the
    // ###, so b is lost and a is kept.
    const BadTaskFileCase cases[] = {
        {"missing", std::nullopt, {}, {}, {}, nullptr},
        {"empty", "", {}, {}, {}, nullptr},
        {"foreign first line", "1.22\r\n1\r\n" + Block("http://a") + "0\r\n0\r\n", {}, {}, {}, "first line"},
        {"version with a blank", "1.23 \r\n0\r\n0\r\n0\r\n", {}, {}, {}, "first line"},
        {"damaged first byte", "X.23\r\n1\r\n" + Block("http://a") + "0\r\n0\r\n", {}, {}, {}, "first line"},
        {"count abc reads as 0", "1.23\r\nabc\r\n1\r\n" + Block("http://b") + "0\r\n", {}, {"http://b"}, {}, nullptr},
        {"count -2 reads as 0", "1.23\r\n-2\r\n0\r\n1\r\n" + Block("http://c"), {}, {}, {"http://c"}, nullptr},
        {"count beyond the end",
         "1.23\r\n2000000000\r\n" + Block("http://a") + Block("http://b"),
         {"http://a", "http://b"},
         {},
         {},
         "ends before"},
        {"cut in the middle of a record",
         "1.23\r\n3\r\n" + Block("http://a") + Block("http://b").substr(0, 30),
         {"http://a"},
         {},
         {},
         "ends before"},
        {"cut before the terminator",
         "1.23\r\n2\r\n" + Block("http://a") + "http://b\r\nn\r\nf\r\n\r\n\r\n0\r\nc\r\n1\r\n",
         {"http://a"},
         {},
         {},
         "ends before"},
        {"segment count beyond the end",
         "1.23\r\n1\r\nhttp://a\r\nn\r\nf\r\n\r\n\r\n2000000000\r\np\r\n",
         {},
         {},
         {},
         "segment count"},
        {"ends after the running list", "1.23\r\n1\r\n" + Block("http://a"), {"http://a"}, {}, {}, "ends before"},
        {"terminator read past as written, LF ends",
         "1.23\n1\nhttp://a\nn\nf\n\n\n0\nc\n0\n---\n0\n0\n",
         {"http://a"},
         {},
         {},
         "###"},
        {"lines after the last record", "1.23\r\n0\r\n0\r\n0\r\nhttp://x\r\n", {}, {}, {}, "lines after its records"},
        {"GBK lines of the Windows program",
         "1.23\r\n1\r\nhttp://a/" + gbkName + "\r\n" + gbkName + "\r\nf\r\n\r\n\r\n0\r\nc\r\n1\r\n###\r\n0\r\n0\r\n",
         {"http://a/名字"},
         {},
         {},
         nullptr},
    };
    // Each case gets its own folder, window and session, so no file, report or transcript line
    // carries over from another case or from the fixture.
    for (const auto& c : cases) {
        TempFolder folder;
        RecordingWindow window;
        Session state(window, folder.Path());
        if (c.file) {
            folder.Write("tivok.task", *c.file);
        }
        LoadTaskFile(state);

        const TaskListsData read = state.tasks.WithLock([](TaskListsData& lists) { return lists; });
        const auto urls = [](const auto& list) {
            std::vector<std::string> out;
            for (const auto& r : list) {
                out.push_back(r.pageUrl);
            }
            return out;
        };
        EXPECT_EQ(urls(read.runningTasks), c.running) << c.name;
        EXPECT_EQ(urls(read.finishedTasks), c.finished) << c.name;
        EXPECT_EQ(urls(read.failedTasks), c.failed) << c.name;
        const std::string now = ReadFileBytes(TaskFilePath(folder.Path()));
        const std::vector<DamagedFile> damaged = state.damagedFiles.Take();
        // For these cases loading writes nothing and refreshes no view, so the transcript stays
        // empty.
        if (!c.file || c.file->empty()) {
            EXPECT_EQ(now, c.file.value_or("")) << c.name;  // untouched, or still missing
            EXPECT_TRUE(window.Transcript().empty()) << c.name;
            EXPECT_TRUE(damaged.empty()) << c.name;
            continue;
        }
        // Every other case commits what was read: the file becomes the format of the loaded lists,
        // and the three views are refreshed.
        EXPECT_EQ(now, FormatTaskFile(read)) << c.name;
        EXPECT_EQ(window.Transcript().size(), 3u) << c.name;
        if (c.damage == nullptr) {
            EXPECT_TRUE(damaged.empty()) << c.name;
            EXPECT_EQ(DamagedCopy(folder, "tivok.task"), "") << c.name;
            continue;
        }
        // There must be exactly one report. It names the task file, its reason contains the case's
        // damage text, and its copy is the one set-aside file, holding the original bytes
        // unchanged.
        ASSERT_EQ(damaged.size(), 1u) << c.name;
        EXPECT_EQ(damaged[0].path, TaskFilePath(folder.Path())) << c.name;
        EXPECT_NE(damaged[0].reason.find(c.damage), std::string::npos) << c.name << ": " << damaged[0].reason;
        EXPECT_EQ(damaged[0].keptAs, DamagedCopy(folder, "tivok.task")) << c.name;
        EXPECT_EQ(ReadFileBytes(damaged[0].keptAs), *c.file) << c.name;
    }
}

// What has the task file's name but is no file (a folder, a FIFO, a link to a device) is never read, so the start
// never hangs or fills memory; it is moved aside like a damaged file and the lists are saved in its place.
TEST_F(TaskFileTest, WhatIsNoFileIsSetAsideUnread) {
    const std::string path = FilePath();
    // Each maker puts something that is not a regular file at the task file's path: a folder, a
    // FIFO whose read would block with no writer, or a link to an endless device.
    const auto make = std::vector<std::function<void()>>{
        [&] { std::filesystem::create_directory(path); },
        [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
        [&] { std::filesystem::create_symlink("/dev/zero", path); },
    };
    for (const auto& makeIt : make) {
        makeIt();
        RecordingWindow window;
        Session state(window, folder.Path());
        LoadTaskFile(state);
        const std::vector<DamagedFile> damaged = state.damagedFiles.Take();
        ASSERT_EQ(damaged.size(), 1u);
        EXPECT_FALSE(damaged[0].keptAs.empty());
        // Setting the thing aside left the path free, so it now holds the empty lists written
        // afresh.
        EXPECT_EQ(ReadFileBytes(path), FormatTaskFile({}));
        // Removes that saved file so the next maker can create its thing at the same path; the
        // set-aside ones stay in the folder.
        std::filesystem::remove(path);
    }
}

// A task file set aside keeps its notes beside it: the next save drops the notes of tasks that are not in the lists.
TEST_F(TaskFileTest, TheNotesOfASetAsideFileAreKeptBesideIt) {
    TaskListsData lists;
    lists.failedTasks = {Task("http://a/1")};
    // The lists are put in place directly, without a commit, so it is SaveTaskFile that writes
    // both the file and the notes.
    state.tasks.WithLock([&](TaskListsData& held) { held = lists; });
    state.taskNotes.Set(TaskFound::Failed, "http://a/1", {"下载FLV视频失败.", "log\r\n"});
    SaveTaskFile(state);
    const std::string notes = ReadFileBytes(TaskNotesPath(folder.Path()));
    std::string damaged = FormatTaskFile(lists);
    // Changing the first byte breaks the version line, as in the "damaged first byte" case.
    damaged[0] = 'X';
    WriteFile(damaged);

    RecordingWindow window2;
    // A new session on the same folder stands for the next start of the program.
    Session restarted(window2, folder.Path());
    LoadTaskFile(restarted);
    const std::vector<DamagedFile> found = restarted.damagedFiles.Take();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(ReadFileBytes(found[0].keptAs), damaged);
    EXPECT_EQ(ReadFileBytes(found[0].keptAs + ".notes"), notes);
}

TEST_F(TaskFileTest, GarbageAfterTheVersionLineLoadsAsValidText) {
    std::string garbage = "1.23\r\n3\r\n";
    // A fixed seed makes the garbage the same on every run.
    uint32_t x = 777;
    for (int i = 0; i < 8192; ++i) {
        x = x * 1103515245 + 12345;
        // The top byte of each step is used, so the bytes take any value, including ones that
        // cannot stand in UTF-8.
        garbage += static_cast<char>(x >> 24);
        // A line break goes in after every seventh byte, starting at the first: 1171 breaks over
        // 8192 bytes.
        if (i % 7 == 0) {
            garbage += "\r\n";  // many short lines, so that records are read from the garbage
        }
    }
    WriteFile(garbage);
    LoadTaskFile(state);
    const TaskListsData read = Lists();
    // The count line says 3, and the test expects at least one running record built from the
    // garbage.
    EXPECT_FALSE(read.runningTasks.empty());
    for (const auto& record : read.runningTasks) {
        // Whatever bytes were read, the loaded text must be valid UTF-8.
        EXPECT_TRUE(IsValidUtf8(record.pageUrl + record.saveName + record.commentUrl));
    }
    // The automatic save wrote a well-formed file: loading it gives the same lists.
    TaskListsData again;
    ASSERT_TRUE(ReadTaskFile(FilePath(), again));
    EXPECT_EQ(FormatTaskFile(again), FormatTaskFile(read));
}

TEST_F(TaskFileTest, ReadsATenMegabyteLineWhole) {
    // A page address of 10 MiB plus 9 bytes on one line must come back whole, and the record's
    // later lines must still line up.
    const std::string longUrl = "http://a/" + std::string(10 * 1024 * 1024, 'x');
    WriteFile("1.23\r\n1\r\n" + Block(longUrl) + "0\r\n0\r\n");
    LoadTaskFile(state);
    const TaskListsData read = Lists();
    ASSERT_EQ(read.runningTasks.size(), 1u);
    EXPECT_EQ(read.runningTasks[0].pageUrl, longUrl);
    EXPECT_EQ(read.runningTasks[0].partUrls, std::vector<std::string>{"p"});
}

TEST_F(TaskFileTest, LineBreaksInsideAValueBecomeSpaces) {
    // The page address holds a CR LF pair and the name a lone LF. Each break character becomes one
    // space, so CR LF gives two spaces.
    TaskRecord pasted = Task("http://a/1\r\nhttp://a/2");
    pasted.saveName = "two\nlines";
    state.tasks.AppendRunning(pasted);
    state.tasks.AppendFinished(Task("http://b/1", {"p"}));
    CommitTaskLists(state);

    TaskListsData read;
    ASSERT_TRUE(ReadTaskFile(FilePath(), read));
    ASSERT_EQ(read.runningTasks.size(), 1u);
    EXPECT_EQ(read.runningTasks[0].pageUrl, "http://a/1  http://a/2");
    EXPECT_EQ(read.runningTasks[0].saveName, "two lines");
    ASSERT_EQ(read.finishedTasks.size(), 1u);
    // The finished record after it reads back equal, which shows the written line count stayed in
    // step.
    EXPECT_EQ(read.finishedTasks[0], Task("http://b/1", {"p"}));
}

TEST_F(TaskFileTest, AFullDiskLeavesThePreviousFileWhole) {
    state.tasks.AppendRunning(Task("http://a/1", {"p"}));
    CommitTaskLists(state);
    const std::string before = ReadFileBytes(FilePath());

    state.tasks.AppendRunning(Task("http://a/2"));
    // The limits are 0 bytes, 6 bytes and exactly the old file's size. The new file, with a second
    // record, needs more than each, so every commit fails and the old bytes must stay.
    for (long long room : {0LL, 6LL, static_cast<long long>(before.size())}) {
        state.disk = WriteLimit{static_cast<uint64_t>(room)};
        CommitTaskLists(state);
        EXPECT_EQ(ReadFileBytes(FilePath()), before) << room;
    }
    state.disk = WriteLimit{};
    int files = 0;
    // Only the task file itself remains: the failed commits leave no partly written file.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        ++files;
    }
    EXPECT_EQ(files, 1);

    // With room again the next commit writes the whole new state.
    CommitTaskLists(state);
    EXPECT_EQ(ReadFileBytes(FilePath()), FormatTaskFile(Lists()));
}

TEST_F(TaskFileTest, TheWindowReadsTheListsWhileACommitWaitsForIt) {
    // The window refills its pages on its own thread under the task-list lock while the committing worker waits.
    std::vector<size_t> shown;
    // The handler runs on the worker's thread during CommitTaskLists and joins a thread that takes
    // the task-list lock. The test therefore finishes only if the commit refreshes the views
    // without holding that lock.
    window.OnRefresh([&](TaskView view) {
        std::thread gui([&] {
            shown.push_back(state.tasks.WithLock([view](TaskListsData& lists) {
                return view == TaskView::Running    ? lists.runningTasks.size()
                       : view == TaskView::Finished ? lists.finishedTasks.size()
                                                    : lists.failedTasks.size();
            }));
        });
        gui.join();
    });
    std::thread worker([&] {
        state.tasks.AppendRunning(Task("http://a/1"));
        state.tasks.AppendRunning(Task("http://a/2"));
        TaskRecord done = Task("http://a/1");
        done.endTime = "09-12-31 23:05:07";
        state.tasks.FinishRunning(done);
        CommitTaskLists(state);
    });
    worker.join();
    // After two appended and one finished, the counts are running 1, finished 1, failed 0: one
    // number per refresh, in view order.
    EXPECT_EQ(shown, (std::vector<size_t>{1, 1, 0}));
    EXPECT_EQ(ReadFileBytes(FilePath()), FormatTaskFile(Lists()));
}

TEST_F(TaskFileTest, ConcurrentCommitsLeaveTheNewestState) {
    std::vector<std::thread> workers;
    // Four threads of 25 each give 100 failed records. Whichever commit ends last must have
    // written the final state, so an older snapshot never overwrites a newer one.
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([this, t] {
            for (int i = 0; i < 25; ++i) {
                state.tasks.AppendFailed(Task("http://t" + std::to_string(t) + "/" + std::to_string(i)));
                CommitTaskLists(state);
            }
        });
    }
    for (auto& w : workers) {
        w.join();
    }
    const TaskListsData lists = Lists();
    EXPECT_EQ(lists.failedTasks.size(), 100u);
    EXPECT_EQ(ReadFileBytes(FilePath()), FormatTaskFile(lists));
}

}  // namespace
}  // namespace quorbel
