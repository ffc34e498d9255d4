#pragma once
// Cancelling transfers from another thread: the window's cancel of the running task, Ctrl+C in quorbel-get. The
// work that may be cancelled (the runner's task) installs a flag on its thread; every transfer that thread starts
// watches it and ends with TransferCancelled within a fraction of a second once it is raised. Transfers of other
// threads (the Add path, a subtitle update) are untouched.
#include <atomic>

namespace quorbel {

class CancelScope {
  public:
    // Installs the flag for the transfers this thread starts until the scope ends.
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

}  // namespace quorbel
