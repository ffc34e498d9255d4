// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A condition that the threads of a test change and wait for. Every change wakes the waiters, so a wait ends as
// soon as what it waits for holds, not at the next turn of a polling sleep.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace quorbel::testing {

// Long enough for any wait of a loaded machine under a sanitizer: a limit against a hang, never a timing.
inline constexpr std::chrono::milliseconds kHangGuard = std::chrono::minutes(2);

class Condition {
  public:
    // Runs the change under the lock, then wakes every waiter.
    void Change(const std::function<void()>& change);
    // Waits until ready holds, checked under the lock at the start and after each change. False when it still does
    // not hold after the guard.
    bool WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds guard = kHangGuard);

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
};

}  // namespace quorbel::testing
