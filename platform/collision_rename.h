// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The new save name that a download tries when its file cannot take the name it has.
#include <ctime>
#include <string>

namespace quorbel {

enum class NameProblem {
    kCannotCreate,  // the file system refuses the name (or the folder)
    kExists,        // something already has that name
};

// The save name to try next: a name the file system refuses gives way to the time stamp alone,
// "(09-12-31 23_05_07)"; a name already taken keeps its text and gains that stamp, in place of a stamp it ends with.
std::string RenamedAfterCollision(const std::string& saveName, NameProblem problem,
                                  std::time_t when = std::time(nullptr));

}  // namespace quorbel
