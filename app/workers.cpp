// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/workers.h"

#include <algorithm>

#include "app/worker_guard.h"
#include "platform/diagnostics.h"

namespace quorbel {

// Joins every thread still recorded, so none outlives this object.
Workers::~Workers() {
    JoinAll();
}

void Workers::Start(std::function<void()> work) {
    // The thread and its record share this flag. It is set only after the work has returned or
    // thrown, so AllEnded and the reaping below see the thread as finished.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([work = std::move(work), ended] {
        try {
            work();
        } catch (...) {
            Diagnostic(DiagnosticKind::kFault, "%s %s\n", kProgramFaultCaption, CurrentExceptionText().c_str());
        }
        *ended = true;
    });
    std::lock_guard lock(mutex_);
    // The threads that have ended go now, so that a long session does not gather them.
    const auto done = std::partition(workers_.begin(), workers_.end(), [](const Worker& w) { return !*w.ended; });
    for (auto it = done; it != workers_.end(); ++it) {
        it->thread.join();
    }
    workers_.erase(done, workers_.end());
    workers_.push_back({std::move(thread), std::move(ended)});
}

bool Workers::AllEnded() const {
    std::lock_guard lock(mutex_);
    return std::all_of(workers_.begin(), workers_.end(), [](const Worker& w) { return w.ended->load(); });
}

void Workers::JoinAll() {
    std::vector<Worker> joining;
    {
        std::lock_guard lock(mutex_);
        // The list is taken under the lock but joined outside it, so Start stays usable meanwhile.
        // Workers started after the swap are not joined by this call.
        joining.swap(workers_);
    }
    for (Worker& worker : joining) {
        worker.thread.join();
    }
}

}  // namespace quorbel
