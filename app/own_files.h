// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's own files as a front keeps them: the settings read at its start (a file that does not read as whole
// is set aside, and the user is told), and every save that fails told to the user, once per file and reason, while
// what the program holds stays in memory so that a later save can succeed.
#include <string>

#include "app/session.h"

namespace quorbel {

// Reads the settings file of the program folder into the session's settings; a damaged one goes to the session's
// damage record (moved aside), keeping the lines read before the damage.
void LoadSettingsFile(Session& session);

// Writes the session's settings into the settings file; a failure is told.
void SaveSettingsFile(Session& session);

// Tells a failed save ("cannot write PATH: reason") in the log and in a box, unless the same failure was told before.
// Does nothing for "".
void TellSaveFailure(Session& session, const std::string& failure);

// Tells in the log, and in one box, of every damaged own file found so far, where it was kept, and forgets them.
// Does nothing when there are none.
void TellDamagedFiles(Session& session);

}  // namespace quorbel
