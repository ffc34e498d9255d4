// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/cancel_flag.h"

#include <pthread.h>
#include <signal.h>

namespace quorbel {

namespace {
// One flag slot per thread, so a flag installed by the runner's task reaches only the work of that
// thread; nullptr means none is installed.
thread_local const std::atomic<bool>* installedFlag = nullptr;
}  // namespace

// The scope keeps the flag it replaces and its destructor puts that one back, so nested scopes on
// one thread must end in the reverse order of their start.
CancelScope::CancelScope(const std::atomic<bool>* flag) : previous_(installedFlag) {
    installedFlag = flag;
}

CancelScope::~CancelScope() {
    installedFlag = previous_;
}

const std::atomic<bool>* CurrentCancelFlag() {
    return installedFlag;
}

bool CancelRequested() {
    // A thread with no flag installed never reports a cancel.
    return installedFlag != nullptr && installedFlag->load();
}

void BlockSignals() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

}  // namespace quorbel
