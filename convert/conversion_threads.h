// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a conversion hands work to a second thread (the comment file's parse, the script's writes). On a machine
// of one core the threads would only take turns, so the conversion runs on the caller's thread alone there.

namespace quorbel {

// True on a machine of more than one core, unless turned off.
bool ConversionThreadsOn();
// Turns the second thread off (as on one core) or back to what the machine allows; for tests.
void AllowConversionThreads(bool allow);

}  // namespace quorbel
