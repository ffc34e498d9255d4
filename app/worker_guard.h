// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The wall around every entry point: a worker thread's root, a button's handler, a command's main. Whatever the work
// below throws ends that work with the fault box instead of ending the process.
#include <functional>
#include <string>

#include "app/window_port.h"

namespace quorbel {

inline constexpr char kProgramFaultCaption[] = "遇到程序错误，您可以多试几次，如果还是失败，请联系作者解决。";

// The message of the exception being handled (call inside a catch block): what() for a standard exception.
std::string CurrentExceptionText();

// Runs work; when it throws, shows the exception's message in a box without owner and returns false. Never throws.
bool RunGuarded(WindowPort& window, const std::function<void()>& work);

}  // namespace quorbel
