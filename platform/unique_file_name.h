// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Creating a file under a name that no other writer, in this process or another, uses at the same time.
#include <string>

#include "platform/file_owners.h"

namespace quorbel {

// Creates a new file named prefix + a counter + "-" + a random number, open for writing, with the mode an ordinary
// creation gives under the umask; a name that is taken is passed over for the next one. path receives the name.
// Empty, with errno set, when the folder refuses the file or every name tried was taken.
UniqueFd CreateUniqueFile(const std::string& prefix, std::string& path);

// Gives the entry at `from` the name `to` only where nothing has that name yet (errno EEXIST otherwise), so that a
// file or folder another program put there is never replaced. A file system without that kind of rename gets a hard
// link in its place, which refuses an existing name as well (folders then stay where they are).
bool RenameWithoutReplacing(const std::string& from, const std::string& to);

}  // namespace quorbel
