// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The worker threads of a front: each started on a thread of its own and joined before the front that owns them goes,
// so that no worker outlives the window and the session it reports to.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quorbel {

class Workers {
  public:
    Workers() = default;
    // Joins every worker: the owner makes sure first that none waits on the destroying thread (AllEnded).
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Starts the work on a thread of its own. The work guards itself (RunGuarded) where it can show the fault box;
    // what still escapes is written to standard error here rather than ending the process.
    void Start(std::function<void()> work);
    // Whether the work of every worker started so far has returned.
    bool AllEnded() const;
    // Waits for every worker started so far.
    void JoinAll();

  private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    mutable std::mutex mutex_;
    std::vector<Worker> workers_;
};

}  // namespace quorbel
