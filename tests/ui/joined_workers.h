#pragma once
// The program's own workers on threads that a window test joins, so that no worker outlives the window and the
// state it owns.
#include <QTest>
#include <QtGlobal>
#include <cstdio>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "app/worker_guard.h"
#include "ui/quorbel_dlg.h"

namespace quorbel::testing {

class JoinedWorkers {
  public:
    JoinedWorkers() = default;
    ~JoinedWorkers() { JoinAll(); }
    JoinedWorkers(const JoinedWorkers&) = delete;
    JoinedWorkers& operator=(const JoinedWorkers&) = delete;

    // The actions with every worker started on a thread of this object.
    ButtonActions Around(ButtonActions actions) {
        actions.startWorker = [this](std::function<void()> work) {
            threads_.emplace_back([work = std::move(work)] {
                try {
                    work();
                } catch (...) {
                    std::fprintf(stderr, "worker: %s\n", CurrentExceptionText().c_str());
                }
            });
        };
        return actions;
    }

    // Waits until the run has released its claim, with the window's events flowing since the run may still ask the
    // window for something, then joins every worker. A test that has failed asks the run to stop first.
    void EndRun(Session& state) {
        if (QTest::currentTestFailed()) {
            state.stopRunner = true;
            state.cancelTask = true;
        }
        if (!QTest::qWaitFor([&] { return !state.runnerClaimed; }, 180000)) {
            qWarning("the run has not ended");
        }
        JoinAll();
    }

  private:
    void JoinAll() {
        for (std::thread& thread : threads_) {
            thread.join();
        }
        threads_.clear();
    }

    std::vector<std::thread> threads_;
};

}  // namespace quorbel::testing
