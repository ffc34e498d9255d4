#pragma once
// The conversion step of a task and of the local conversion.
#include "app/session.h"

namespace quorbel {

// Converts the window's current comment file into the same path + ".ssa" with the current settings, reporting in
// the status line and the log. 0 when written; -1 when the subtitle file could not be written, the file was refused
// (declarations, an element with too many attributes), the thread's cancel flag stopped it, or the file, downloaded
// by the task, is no comment document (it stays for the user to see).
int ConvertTaskComments(Session& session, int newFormat);

// The same for a comment file on disk, which converts even when it is no comment document (to a script without
// events), as the local conversion always has.
int ConvertLocalComments(Session& session, int newFormat);

}  // namespace quorbel
