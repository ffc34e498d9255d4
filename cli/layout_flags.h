// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command-line flags of the readable layout and the filters, shared by quorbel-convert and quorbel-get.
#include <string>

#include "convert/layout_options.h"

namespace quorbel {

// The help text of the flags, one flag a line.
extern const char kLayoutFlagsHelp[];

enum class FlagResult { kNotMine, kTaken, kBad };

// Reads the flag argv[i] (and its value, advancing i) into options. kBad sets problem to a message for the user.
FlagResult ParseLayoutFlag(int argc, char** argv, int& i, LayoutOptions& options, std::string& problem);

}  // namespace quorbel
