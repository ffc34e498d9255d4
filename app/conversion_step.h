#pragma once
// The conversion step of a task and of the local conversion.
#include "app/session.h"

namespace quorbel {

// Converts the window's current comment file into the same path + ".ssa" with the current settings, reporting in
// the status line and the log. 0 when written, -1 when the subtitle file could not be written.
int ConvertTaskComments(Session& session, int newFormat);

}  // namespace quorbel
