// A child process saves the task file and the settings file over and over and is killed with SIGKILL at a random
// moment; after every kill both files must load and hold a state that was saved whole, the last one or the one
// being saved, never a mix.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "settings/settings_file.h"
#include "app/session_task_file.h"
#include "tests/support/recording_window.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace quorbel {
namespace {

using testing::RecordingWindow;
using testing::TempFolder;

// State n: n finished tasks whose fields all name n, so a file mixing two saves cannot read as either.
TaskRecord Task(int state, int index) {
    TaskRecord task;
    task.pageUrl = "http://v.example/" + std::to_string(state) + "/" + std::to_string(index);
    task.saveName = "第" + std::to_string(state) + "个 " + std::string(static_cast<size_t>(state % 50), 'x');
    task.saveFolder = "/save/" + std::to_string(state);
    task.startTime = "09-12-31 23:05:07";
    task.endTime = "09-12-31 23:06:00";
    task.partUrls.assign(static_cast<size_t>(state % 4), "http://s.example/" + std::to_string(state) + ".flv");
    task.commentUrl = "http://c.example/" + std::to_string(state) + ".xml";
    task.playerKind = state % 2;
    return task;
}

TaskListsData Lists(int state) {
    TaskListsData lists;
    for (int i = 0; i < 1 + state % 7; ++i)
        lists.finishedTasks.push_back(Task(state, i));
    if (state % 3 == 0)
        lists.failedTasks.push_back(Task(state, 99));
    return lists;
}

AppSettings Settings(int state) {
    AppSettings settings;
    settings.serverAddress = "server-" + std::to_string(state);
    settings.defaultSaveFolder = "/save/" + std::to_string(state) + std::string(static_cast<size_t>(state % 90), 'y');
    settings.spacingBig = state;
    settings.displayTime = 2.0 + state % 80 / 10.0;
    settings.columnWidths[5] = state;
    return settings;
}

// Which state the task file holds; -1 when it is missing, torn or holds no state of the sequence.
int TaskFileState(const std::string& path) {
    TaskListsData read;
    if (!ReadTaskFile(path, read) || read.finishedTasks.empty())
        return -1;
    const std::string& url = read.finishedTasks.front().pageUrl;
    const int state = std::atoi(url.substr(std::string("http://v.example/").size()).c_str());
    const TaskListsData expected = Lists(state);
    const bool whole = read.runningTasks == expected.runningTasks && read.finishedTasks == expected.finishedTasks &&
                       read.failedTasks == expected.failedTasks;
    return whole ? state : -1;
}

int SettingsFileState(const std::string& path) {
    AppSettings read;
    if (LoadSettingsFile(path, read) != 0)
        return -1;
    return read == Settings(read.spacingBig) ? read.spacingBig : -1;
}

// The child: saves states first, first + 1, ... each time both files, and reports each state saved whole
// through the pipe. Never returns.
[[noreturn]] void SaveForever(const std::string& folder, int first, int reportFd) {
    RecordingWindow window;
    Session state(window, folder);
    // Started: the kill is timed from here, so that a slow start (a sanitizer's) does not use up the time.
    const int started = 0;
    if (::write(reportFd, &started, sizeof started) != sizeof started)
        ::_exit(3);
    for (int n = first;; ++n) {
        state.tasks.WithLock([n](TaskListsData& lists) { lists = Lists(n); });
        SaveTaskFile(state);
        SaveSettingsFile(folder, Settings(n));
        if (::write(reportFd, &n, sizeof n) != sizeof n)
            ::_exit(3);
    }
}

// A folder in memory when there is one: a kill tests the replacing of the file, not the disk, and a save that
// waits for no disk gives hundreds of kills in a few seconds.
std::unique_ptr<TempFolder> MemoryFolder() {
    if (!std::filesystem::is_directory("/dev/shm"))
        return std::make_unique<TempFolder>();
    testing::ScopedEnv inMemory("TMPDIR", "/dev/shm");
    return std::make_unique<TempFolder>();
}

TEST(CrashSafety, KilledWhileSavingLeavesTheOldOrTheNewFileWhole) {
    const std::unique_ptr<TempFolder> memory = MemoryFolder();
    const TempFolder& folder = *memory;
    const std::string taskFile = TaskFilePath(folder.Path());
    const std::string settingsFile = SettingsFilePath(folder.Path());
    // State 1 on disk; the time of a save of both files here is the window of a kill before the child's first
    // save was reported.
    long long saveMicroseconds = 0;
    {
        RecordingWindow window;
        Session state(window, folder.Path());
        state.tasks.WithLock([](TaskListsData& lists) { lists = Lists(1); });
        const auto started = std::chrono::steady_clock::now();
        const int kTimedSaves = 5;
        for (int i = 0; i < kTimedSaves; ++i) {
            SaveTaskFile(state);
            SaveSettingsFile(folder.Path(), Settings(1));
        }
        saveMicroseconds =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count() /
            kTimedSaves;
    }
    const long long killWindow = std::max(4 * saveMicroseconds, 200LL);

    std::mt19937 random(20261216);
    const int kKills = 300;
    int taskBefore = 1;
    int settingsBefore = 1;
    int savesSeen = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        const int first = std::max(taskBefore, settingsBefore) + 1;
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(report[0]);
            SaveForever(folder.Path(), first, report[1]);
        }
        ::close(report[1]);
        // The kill lands inside a save the child makes at its own pace (a forked sanitizer build starts slowly):
        // after 0, 1 or 2 saves reported whole, at a random moment within the time the last one took.
        int saved = -1;
        int started = -1;
        ASSERT_EQ(::read(report[0], &started, sizeof started), static_cast<ssize_t>(sizeof started));  // started
        auto last = std::chrono::steady_clock::now();
        long long window = killWindow;
        for (int wait = static_cast<int>(random() % 3); wait > 0; --wait) {
            ASSERT_EQ(::read(report[0], &saved, sizeof saved), static_cast<ssize_t>(sizeof saved));
            const auto now = std::chrono::steady_clock::now();
            window =
                std::max<long long>(200, std::chrono::duration_cast<std::chrono::microseconds>(now - last).count());
            last = now;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % window));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;

        for (int n; ::read(report[0], &n, sizeof n) == sizeof n;)
            saved = n;
        ::close(report[0]);
        if (saved >= 0)
            ++savesSeen;

        // Each file holds the last state saved whole or the next one, which may have reached the disk just
        // before the kill; when nothing was saved whole, its state before this child or the child's first.
        const int taskState = TaskFileState(taskFile);
        const int settingsState = SettingsFileState(settingsFile);
        const int oldTask = saved >= 0 ? saved : taskBefore;
        const int oldSettings = saved >= 0 ? saved : settingsBefore;
        const int newState = saved >= 0 ? saved + 1 : first;
        ASSERT_TRUE(taskState == oldTask || taskState == newState)
            << "kill " << kill << ": the task file holds state " << taskState << ", expected " << oldTask << " or "
            << newState;
        ASSERT_TRUE(settingsState == oldSettings || settingsState == newState)
            << "kill " << kill << ": the settings file holds state " << settingsState << ", expected " << oldSettings
            << " or " << newState;
        taskBefore = taskState;
        settingsBefore = settingsState;
    }
    // No kill may have left the folder without the files; loading them clears what the killed saves left.
    EXPECT_TRUE(std::filesystem::exists(taskFile));
    EXPECT_TRUE(std::filesystem::exists(settingsFile));
    RecordingWindow window;
    Session state(window, folder.Path());
    LoadTaskFile(state);
    AppSettings settings;
    EXPECT_EQ(LoadSettingsFile(settingsFile, settings), 0);
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    EXPECT_GT(savesSeen, kKills / 4) << "too few kills landed after a save: the test proves little";
    std::printf("%d kills survived, %d of them after at least one whole save (a save of both files: %lld us)\n", kKills,
                savesSeen, saveMicroseconds);
}

}  // namespace
}  // namespace quorbel
