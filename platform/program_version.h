// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every program prints for --version: its name, the release (the first entry of NEWS) and the licence.
#include <cstdio>

#include "quorbel_version.h"

namespace quorbel {

inline void PrintProgramVersion(const char* program) {
    std::printf("%s (Quorbel) " QUORBEL_VERSION
                "\n"
                "License GPL-3.0-or-later: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
                "This is free software: you are free to change and redistribute it.\n"
                "There is NO WARRANTY, to the extent permitted by law.\n",
                program);
}

}  // namespace quorbel
