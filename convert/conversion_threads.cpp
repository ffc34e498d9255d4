// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/conversion_threads.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

namespace quorbel {
namespace {

std::atomic<bool> gAllowed{true};

}  // namespace

bool ConversionThreadsOn() {
    static const bool severalCores = std::thread::hardware_concurrency() > 1;
    return severalCores && gAllowed.load(std::memory_order_relaxed);
}

void BlockSignals() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

void AllowConversionThreads(bool allow) {
    gAllowed.store(allow, std::memory_order_relaxed);
}

}  // namespace quorbel
