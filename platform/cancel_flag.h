// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Cancelling work from another thread: the window's cancel of the running task, Ctrl+C in the command-line programs.
// The work that may be cancelled (the runner's task) installs a flag on its thread; transfers and conversions that
// thread runs watch it and end within a fraction of a second once it is raised. Work of other threads (the Add path,
// a subtitle update) is untouched.
#include <atomic>

namespace quorbel {

class CancelScope {
  public:
    // Installs the flag for the work this thread does until the scope ends.
    explicit CancelScope(const std::atomic<bool>* flag);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

  private:
    const std::atomic<bool>* previous_;
};

// The flag installed on this thread, nullptr when none.
const std::atomic<bool>* CurrentCancelFlag();

// Whether the flag installed on this thread is raised.
bool CancelRequested();

// Keeps signals (Ctrl+C) off the calling helper thread: they go to the thread that started it, whose waits they
// must end and whose flag they raise.
void BlockSignals();

}  // namespace quorbel
