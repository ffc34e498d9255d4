// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <string_view>

namespace quorbel {

// Appends the text with &, <, > and " written as entity references, for XML and HTML made by the program itself.
void AppendXmlEscaped(std::string_view text, std::string& out);

}  // namespace quorbel
