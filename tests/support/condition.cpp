// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/condition.h"

namespace quorbel::testing {

void Condition::Change(const std::function<void()>& change) {
    {
        std::lock_guard lock(mutex_);
        change();
    }
    // The notify comes after the lock is released, so that woken waiters do not block at once on a
    // mutex still held.
    changed_.notify_all();
}

bool Condition::WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds guard) {
    std::unique_lock lock(mutex_);
    // The predicate form checks ready before the first wait and after each wake, and returns its
    // final value when the guard runs out.
    return changed_.wait_for(lock, guard, ready);
}

}  // namespace quorbel::testing
