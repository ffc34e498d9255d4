// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The new save name that a download tries when its file cannot take the name it has.
#include <ctime>
#include <functional>
#include <string>

namespace quorbel {

enum class NameProblem {
    kCannotCreate,  // the file system refuses the name (or the folder)
    kExists,        // something already has that name
};

// Whether something already has a save name (its file, or a file the task makes beside it).
using NameTaken = std::function<bool(const std::string& saveName)>;

// The save name to try next: a name the file system refuses gives way to the time stamp alone,
// "(09-12-31 23_05_07)"; a name already taken keeps its text and gains that stamp, in place of a stamp (and counter)
// it ends with. Where taken says that name is taken too (several files of one name within one second), a counter
// follows the stamp, "(09-12-31 23_05_07)(2)", the first one free; so does it where the name carries this second's
// stamp already.
std::string RenamedAfterCollision(const std::string& saveName, NameProblem problem,
                                  std::time_t when = std::time(nullptr), const NameTaken& taken = nullptr);

// The name without the counter that RenamedAfterCollision puts after a stamp ("a(09-12-31 23_05_07)(2)" gives
// "a(09-12-31 23_05_07)"); any other name unchanged.
std::string WithoutCollisionCounter(const std::string& saveName);

}  // namespace quorbel
