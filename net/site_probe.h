// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether anything listens at the site's address, without asking it for a page.
#include <string>

namespace quorbel {

// True when a TCP connection to host:port opens within timeoutMs milliseconds.
bool SiteAnswers(const std::string& hostPort, long timeoutMs);

}  // namespace quorbel
