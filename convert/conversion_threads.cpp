// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/conversion_threads.h"

#include <atomic>
#include <thread>

namespace quorbel {
namespace {

std::atomic<bool> gAllowed{true};

}  // namespace

bool ConversionThreadsOn() {
    // Asked once, on the first call; a count of 0, which the standard allows when it is unknown,
    // counts as one core.
    static const bool severalCores = std::thread::hardware_concurrency() > 1;
    return severalCores && gAllowed.load(std::memory_order_relaxed);
}

void AllowConversionThreads(bool allow) {
    gAllowed.store(allow, std::memory_order_relaxed);
}

}  // namespace quorbel
