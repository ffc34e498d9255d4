// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Waiting for what another process (or a detached one) does to the files of a folder: the kernel reports every
// change of the folder, so the wait ends as soon as the files are as expected.
#include <chrono>
#include <functional>
#include <string>

#include "tests/support/condition.h"

namespace quorbel::testing {

// Returns true as soon as ready holds, checked at the start and after each file made, written, renamed or removed
// in the folder or one of its subfolders; false when it still does not hold after the guard. Throws when the folder
// cannot be watched.
bool WaitForFolder(const std::string& folder, const std::function<bool()>& ready,
                   std::chrono::milliseconds guard = kHangGuard);

}  // namespace quorbel::testing
