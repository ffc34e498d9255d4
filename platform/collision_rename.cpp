// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/collision_rename.h"

#include "text/time_stamps.h"

namespace quorbel {

std::string RenamedAfterCollision(const std::string& saveName, NameProblem problem, std::time_t when) {
    const std::string stamp = "(" + RenameStamp(when) + ")";
    return problem == NameProblem::kCannotCreate ? stamp : saveName + stamp;
}

}  // namespace quorbel
