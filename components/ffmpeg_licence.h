// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The licence the FFmpeg libraries this program runs with were built under, as they report it.
#include <string>

namespace quorbel {

// "LGPL version 2.1 or later", "GPL version 2 or later", ...
std::string FfmpegLicence();

}  // namespace quorbel
