// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two local-time stamps of the program.
#include <ctime>
#include <string>

namespace quorbel {

// "%y-%m-%d %H:%M:%S": task start and end times ("09-12-31 23:05:07").
std::string TaskTimeStamp(std::time_t when = std::time(nullptr));

// "%y-%m-%d %H_%M_%S": appended in parentheses to a file name that collides ("09-12-31 23_05_07").
std::string RenameStamp(std::time_t when = std::time(nullptr));

}  // namespace quorbel
