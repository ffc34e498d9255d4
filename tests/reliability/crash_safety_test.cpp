// SPDX-License-Identifier: GPL-3.0-or-later
// A child process saving the task file and the settings file dies in the middle: cut at each step of a save, and
// killed with SIGKILL at random moments of saves made over and over. After every death both files hold a state
// that was saved whole, the last one or the one being saved, never a mix or a cut file, and loading them removes
// what the dead save left beside them.
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/session.h"
#include "app/session_task_file.h"
#include "settings/options_file.h"
#include "settings/options_store.h"
#include "settings/settings_file.h"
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

// Names in the folder that a save makes beside its file while it writes.
std::vector<std::string> Temporaries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".tmp-") != std::string::npos)
            names.push_back(name);
    }
    return names;
}

// Loads both files as the program does at start; what a dead save left beside them must be gone after.
void LoadBothFiles(const std::string& folder) {
    RecordingWindow window;
    Session state(window, folder);
    LoadTaskFile(state);
    AppSettings settings;
    LoadSettingsFile(SettingsFilePath(folder), settings);
}

#if defined(__x86_64__)
constexpr uint32_t kThisArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kThisArchitecture = AUDIT_ARCH_AARCH64;
#else
constexpr uint32_t kThisArchitecture = 0;
#endif

// The exit status of a child that could not set up its cut.
constexpr int kNoCut = 77;

// From here on the process dies, as a kill would end it, the moment it makes one of the system calls: the call
// itself never happens.
void DieAtSystemCalls(const std::vector<long>& calls) {
    // A dying process writes no core file.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kThisArchitecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    for (const long call : calls) {
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(call), 0, 1));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    if (kThisArchitecture == 0 || ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        ::_exit(kNoCut);
}

struct SaveCut {
    const char* where;
    std::vector<long> calls;
};

// The steps of replacing a file: the new file made beside it but not written, written but not flushed, flushed but
// not yet renamed over the old one.
std::vector<SaveCut> SaveCuts() {
    std::vector<long> renames = {SYS_renameat2};
#ifdef SYS_rename
    renames.push_back(SYS_rename);
#endif
#ifdef SYS_renameat
    renames.push_back(SYS_renameat);
#endif
    return {{"before writing", {SYS_write}}, {"before flushing", {SYS_fsync}}, {"before renaming", renames}};
}

TEST(CrashSafety, ASaveCutAtAnyStepLeavesTheOldFileWholeAndLoadingClearsTheRest) {
    const std::unique_ptr<TempFolder> memory = MemoryFolder();
    const std::string folder = memory->Path();
    for (const SaveCut& cut : SaveCuts()) {
        for (const bool cutSettings : {false, true}) {
            SCOPED_TRACE(std::string(cut.where) + (cutSettings ? " the settings file" : " the task file"));
            // State 1 on disk, state 2 being saved.
            {
                RecordingWindow window;
                Session state(window, folder);
                state.tasks.WithLock([](TaskListsData& lists) { lists = Lists(1); });
                SaveTaskFile(state);
                SaveSettingsFile(folder, Settings(1));
            }
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                RecordingWindow window;
                Session state(window, folder);
                state.tasks.WithLock([](TaskListsData& lists) { lists = Lists(2); });
                if (cutSettings)
                    SaveTaskFile(state);
                DieAtSystemCalls(cut.calls);
                if (cutSettings)
                    SaveSettingsFile(folder, Settings(2));
                else
                    SaveTaskFile(state);
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            if (WIFEXITED(status) && WEXITSTATUS(status) == kNoCut)
                GTEST_SKIP() << "this system cannot stop a process at a system call";
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS) << "the save was not cut: " << status;

            // The cut landed inside the save: its new file is still beside the old one.
            EXPECT_EQ(Temporaries(folder).size(), 1u);
            EXPECT_EQ(TaskFileState(TaskFilePath(folder)), cutSettings ? 2 : 1);
            EXPECT_EQ(SettingsFileState(SettingsFilePath(folder)), 1);
            LoadBothFiles(folder);
            EXPECT_TRUE(Temporaries(folder).empty());
            EXPECT_EQ(TaskFileState(TaskFilePath(folder)), cutSettings ? 2 : 1);
            EXPECT_EQ(SettingsFileState(SettingsFilePath(folder)), 1);
        }
    }
}

// The options file and the window's state file: a save cut midway leaves its new file beside the old one, and the
// next start (a session, as the window and quorbel-get make it) removes it, the old file read and left as it was.
TEST(CrashSafety, AnOptionsOrStateSaveCutMidwayIsClearedAtTheNextStart) {
    const std::unique_ptr<TempFolder> memory = MemoryFolder();
    const std::string settings = memory->File("settings");
    const std::string state = memory->File("state");
    ASSERT_EQ(OptionsFilePath(settings), memory->File("settings/quorbel-options.conf"));
    ASSERT_EQ(StateFilePath(state), memory->File("state/quorbel-state.conf"));
    std::filesystem::create_directories(settings);
    std::filesystem::create_directories(state);
    const std::string options = "remember_window_geometry = 1\ndownload.connections = 2\n";
    const std::string geometry = "window_geometry = 1,2,3,4\n";
    for (const SaveCut& cut : SaveCuts()) {
        for (const bool cutState : {false, true}) {
            SCOPED_TRACE(std::string(cut.where) + (cutState ? " the state file" : " the options file"));
            const std::string optionsFile = memory->Write("settings/quorbel-options.conf", options);
            const std::string stateFile = memory->Write("state/quorbel-state.conf", geometry);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                OptionsStore store(settings, state);
                DownloadOptions more = store.Download();
                more.connections = 3;
                DieAtSystemCalls(cut.calls);
                const Outcome saved = cutState ? store.SaveWindowGeometry("5,6,7,8") : store.Save(more);
                ::_exit(saved ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            if (WIFEXITED(status) && WEXITSTATUS(status) == kNoCut)
                GTEST_SKIP() << "this system cannot stop a process at a system call";
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS) << "the save was not cut: " << status;
            EXPECT_EQ(Temporaries(cutState ? state : settings).size(), 1u);

            RecordingWindow window;
            Session session(window, ProgramFolders(settings, state));
            EXPECT_TRUE(Temporaries(settings).empty());
            EXPECT_TRUE(Temporaries(state).empty());
            EXPECT_EQ(session.options.Download().connections, 2);
            EXPECT_EQ(session.options.Window().geometry, "1,2,3,4");
            EXPECT_EQ(testing::ReadFileBytes(optionsFile), options);
            EXPECT_EQ(testing::ReadFileBytes(stateFile), geometry);
        }
    }
}

TEST(CrashSafety, KilledWhileSavingLeavesTheOldOrTheNewFileWhole) {
    const std::unique_ptr<TempFolder> memory = MemoryFolder();
    const TempFolder& folder = *memory;
    const std::string taskFile = TaskFilePath(folder.Path());
    const std::string settingsFile = SettingsFilePath(folder.Path());
    {
        RecordingWindow window;
        Session state(window, folder.Path());
        state.tasks.WithLock([](TaskListsData& lists) { lists = Lists(1); });
        SaveTaskFile(state);
        SaveSettingsFile(folder.Path(), Settings(1));
    }

    std::mt19937 random(20261216);
    const int kKills = 300;
    int taskBefore = 1;
    int settingsBefore = 1;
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
        // The kill lands at a random moment of the saves the child makes at its own pace (a forked sanitizer build
        // starts slowly): after 0, 1 or 2 saves reported whole, within the time the last one took.
        int saved = -1;
        int started = -1;
        ASSERT_EQ(::read(report[0], &started, sizeof started), static_cast<ssize_t>(sizeof started));  // started
        auto last = std::chrono::steady_clock::now();
        long long span = 1000;
        for (int wait = static_cast<int>(random() % 3); wait > 0; --wait) {
            ASSERT_EQ(::read(report[0], &saved, sizeof saved), static_cast<ssize_t>(sizeof saved));
            const auto now = std::chrono::steady_clock::now();
            span = std::max<long long>(200, std::chrono::duration_cast<std::chrono::microseconds>(now - last).count());
            last = now;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % span));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;

        for (int n; ::read(report[0], &n, sizeof n) == sizeof n;)
            saved = n;
        ::close(report[0]);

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
        // Loading clears what the killed save left, and changes neither file.
        LoadBothFiles(folder.Path());
        ASSERT_EQ(Temporaries(folder.Path()), std::vector<std::string>()) << "kill " << kill;
        ASSERT_EQ(TaskFileState(taskFile), taskState) << "kill " << kill;
        ASSERT_EQ(SettingsFileState(settingsFile), settingsState) << "kill " << kill;
        taskBefore = taskState;
        settingsBefore = settingsState;
    }
}

}  // namespace
}  // namespace quorbel
