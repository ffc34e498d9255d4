// SPDX-License-Identifier: GPL-3.0-or-later
// The window with 10 000 tasks: how long start-up takes until the window is on the screen, and how long a commit
// takes to refresh the three pages (and to save the task file). Runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "app/session_task_file.h"
#include "ui/quorbel_dlg.h"
#include "ui/task_pages.h"

namespace quorbel {
namespace {

// FillLists splits these into 1,000 running, 1,000 failed and 8,000 finished tasks.
constexpr int kTasks = 10000;

// Each task has two part addresses; ids start at 100000, so every page address has six digits.
TaskRecord BenchTask(int i) {
    TaskRecord task;
    task.pageUrl = "http://127.0.0.1:8790/v/av" + std::to_string(100000 + i) + "/";
    task.saveName = "【弹幕】新年快乐 第" + std::to_string(i) + "集(26-12-16 08_30_00)";
    task.saveFolder = "/home/user/视频/下载";
    task.startTime = "26-12-16 08:30:00";
    task.endTime = "26-12-16 08:31:07";
    task.partUrls = {"http://127.0.0.1:8790/flv/" + std::to_string(i) + "-1.flv",
                     "http://127.0.0.1:8790/flv/" + std::to_string(i) + "-2.flv"};
    task.commentUrl = "http://127.0.0.1:8790/comment_on.xml?id=" + std::to_string(i);
    return task;
}

// Splits the tasks over the three lists as a long-used program has them: most finished.
void FillLists(Session& state, int tasks) {
    // One WithLock call fills all three lists while the lock is held.
    state.tasks.WithLock([tasks](TaskListsData& data) {
        for (int i = 0; i < tasks; ++i) {
            // i % 10 picks the list: 0 is running, 1 is failed, 2 to 9 are finished.
            if (i % 10 == 0) {
                data.runningTasks.push_back(BenchTask(i));
            } else if (i % 10 == 1) {
                data.failedTasks.push_back(BenchTask(i));
            } else {
                data.finishedTasks.push_back(BenchTask(i));
            }
        }
    });
}

// startWorker drops the work it is given, so nothing the window starts runs on another thread
// during the timing.
ButtonActions NoActions() {
    ButtonActions actions;
    actions.startWorker = [](std::function<void()>) {};
    return actions;
}

// A writer window fills and saves the task file before timing and is destroyed at the end of its
// block; each iteration builds a new window on the same folder, so its construction reads that
// file.
void BM_StartUpWithTaskFile(benchmark::State& bench) {
    QTemporaryDir folder;
    {
        CQuorbelDlg writer(folder.path().toStdString(), SiteConfig{}, NoActions(), DesktopShell{});
        FillLists(writer.State(), kTasks);
        SaveTaskFile(writer.State());
    }
    for (auto _ : bench) {
        CQuorbelDlg window(folder.path().toStdString(), SiteConfig{}, NoActions(), DesktopShell{});
        window.show();
        // qWaitForWindowExposed returns false when the window is not exposed in time; the
        // iteration is then reported as an error.
        if (!QTest::qWaitForWindowExposed(&window)) {
            bench.SkipWithError("window not exposed");
        }
        // repaint paints at once rather than scheduling it, so drawing falls inside the timed
        // iteration.
        window.repaint();
        // Reading the finished page's row count keeps the model's work from being dropped.
        benchmark::DoNotOptimize(window.Page(TaskView::Finished).Model().rowCount());
    }
}
BENCHMARK(BM_StartUpWithTaskFile)->Unit(benchmark::kMillisecond);

void BM_RefreshThreePages(benchmark::State& bench) {
    QTemporaryDir folder;
    CQuorbelDlg window(folder.path().toStdString(), SiteConfig{}, NoActions(), DesktopShell{});
    FillLists(window.State(), kTasks);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    for (auto _ : bench) {
        for (TaskView view : {TaskView::Running, TaskView::Finished, TaskView::Failed}) {
            window.RefreshTaskView(view);
        }
        window.repaint();
    }
}
BENCHMARK(BM_RefreshThreePages)->Unit(benchmark::kMillisecond);

void BM_CommitTaskLists(benchmark::State& bench) {
    QTemporaryDir folder;
    CQuorbelDlg window(folder.path().toStdString(), SiteConfig{}, NoActions(), DesktopShell{});
    FillLists(window.State(), kTasks);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    for (auto _ : bench) {
        CommitTaskLists(window.State());
    }
}
BENCHMARK(BM_CommitTaskLists)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorbel

int main(int argc, char** argv) {
    // The last argument 0 keeps a QT_QPA_PLATFORM the caller set; this must come before
    // QApplication, which picks its platform when constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QApplication removes the options it recognises from argv, so Initialize then sees only the
    // benchmark's own.
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
