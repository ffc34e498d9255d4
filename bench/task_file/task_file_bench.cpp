// SPDX-License-Identifier: GPL-3.0-or-later
// Load and save of a large task file, and the file part of a commit, as the window does them.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "app/session.h"
#include "app/session_task_file.h"
#include "bench/bench_folder.h"

namespace quorbel {
namespace {

using bench::BenchFolder;

// A finished download as the runner leaves it: three segments, Chinese name, times set.
TaskRecord SampleTask(int i) {
    TaskRecord r;
    const std::string id = std::to_string(1000000 + i);
    r.pageUrl = "http://www.example-video.com/v/av" + id + "/index_2.html";
    r.saveName = "【字幕】视频标题第" + id + "集 (09-12-31 23_05_07)";
    r.saveFolder = "/home/user/视频/下载";
    r.startTime = "09-12-31 23:05:07";
    r.endTime = "09-12-31 23:15:42";
    for (int part = 0; part < 3; ++part) {
        r.partUrls.push_back("http://f.example-video.com/segments/" + id + "-" + std::to_string(part) +
                             ".flv?key=0123456789abcdef");
    }
    r.commentUrl = "http://127.0.0.1:8790/comment/" + id + ".xml";
    r.playerKind = 1;
    return r;
}

TaskListsData SampleLists(int count) {
    TaskListsData lists;
    for (int i = 0; i < count; ++i) {
        if (i % 10 == 0) {
            lists.runningTasks.push_back(SampleTask(i));
        } else if (i % 10 == 1) {
            lists.failedTasks.push_back(SampleTask(i));
        } else {
            lists.finishedTasks.push_back(SampleTask(i));
        }
    }
    return lists;
}

class SilentWindow : public WindowPort {
  public:
    void ShowLogText(const std::string&) override {}
    void SetStatusText(const std::string&) override {}
    void SetProgress(int) override {}
    void SetCaption(const std::string&) override {}
    void EnableControl(ControlId, bool) override {}
    std::string AddressBoxText() override { return {}; }
    void StartSpeedTimer() override {}
    void StopSpeedTimer() override {}
    void RefreshTaskView(TaskView) override {}
    int SelectedFinishedRow() override { return -1; }
    MessageAnswer ShowMessage(const std::string&, const std::string&, MessageButtons, MessageOwner) override {
        return MessageAnswer::Ok;
    }
    void ConfirmSaveName(TaskRecord&) override {}
    ClipboardText ReadClipboardText() override { return {}; }
    std::vector<std::string> ChooseFilesToOpen(const FileDialogOptions&) override { return {}; }
    std::optional<std::string> ChooseFileToSave(const FileDialogOptions&) override { return {}; }
};

void FillState(Session& state, int count) {
    TaskListsData lists = SampleLists(count);
    state.tasks.WithLock([&lists](TaskListsData& data) { data = std::move(lists); });
}

// Serialising and replacing the file (with its flush to disk) for 100 000 records.
void BM_SaveTaskFile(benchmark::State& bench) {
    BenchFolder folder;
    SilentWindow window;
    Session state(window, folder.Path());
    FillState(state, static_cast<int>(bench.range(0)));
    for (auto _ : bench) {
        SaveTaskFile(state);
    }
    bench.counters["file_MB"] =
        static_cast<double>(std::filesystem::file_size(TaskFilePath(folder.Path()))) / (1024 * 1024);
}
BENCHMARK(BM_SaveTaskFile)->Arg(100000)->Unit(benchmark::kMillisecond);

// Reading the file of 100 000 records into lists.
void BM_ReadTaskFile(benchmark::State& bench) {
    BenchFolder folder;
    SilentWindow window;
    Session state(window, folder.Path());
    FillState(state, static_cast<int>(bench.range(0)));
    SaveTaskFile(state);
    for (auto _ : bench) {
        TaskListsData lists;
        ReadTaskFile(TaskFilePath(folder.Path()), lists);
        benchmark::DoNotOptimize(lists);
    }
}
BENCHMARK(BM_ReadTaskFile)->Arg(100000)->Unit(benchmark::kMillisecond);

// The whole start-up load: read, fill the lists, commit (which writes the file back).
void BM_LoadTaskFile(benchmark::State& bench) {
    BenchFolder folder;
    SilentWindow window;
    {
        Session filled(window, folder.Path());
        FillState(filled, static_cast<int>(bench.range(0)));
        SaveTaskFile(filled);
    }
    for (auto _ : bench) {
        Session state(window, folder.Path());
        LoadTaskFile(state);
    }
}
BENCHMARK(BM_LoadTaskFile)->Arg(100000)->Unit(benchmark::kMillisecond);

// The file part of one commit with 10 000 tasks: the copy under the lock, then the disk.
void BM_CommitFilePart(benchmark::State& bench) {
    BenchFolder folder;
    SilentWindow window;
    Session state(window, folder.Path());
    FillState(state, static_cast<int>(bench.range(0)));
    for (auto _ : bench) {
        CommitTaskLists(state);
    }
}
BENCHMARK(BM_CommitFilePart)->Arg(10000)->Unit(benchmark::kMillisecond);

// How long the task-list lock is held by one such commit.
void BM_CommitUnderLock(benchmark::State& bench) {
    SilentWindow window;
    Session state(window, std::string("/nonexistent"));
    FillState(state, static_cast<int>(bench.range(0)));
    for (auto _ : bench) {
        benchmark::DoNotOptimize(state.tasks.WithLock([](TaskListsData& lists) { return FormatTaskFile(lists); }));
    }
}
BENCHMARK(BM_CommitUnderLock)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorbel
