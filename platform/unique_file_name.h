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

}  // namespace quorbel
