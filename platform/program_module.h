// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's own modules (shared objects in ModuleFolder()): code that needs large libraries is loaded the first
// time it is asked for, so that no program start pays for libraries the run does not use.
#include <string>

namespace quorbel {

// Loads the module and returns what its entry function returns (the module's table); nullptr when the module
// cannot be loaded or has no such entry, and `error` says why in Chinese, for the log. The module stays loaded.
const void* LoadProgramModule(const std::string& fileName, const char* entry, std::string& error);

}  // namespace quorbel
