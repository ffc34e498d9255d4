// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the files of the FFmpeg module (quorbel-av.so) give its table; nothing outside the module calls them.
#include <string>

#include "components/video_length.h"
#include "components/video_remux.h"

namespace quorbel::av {

VideoLength MeasureVideoLength(const std::string& path);

// Writes the copy into the open file `written` names, the name `shown` in messages; "" when done.
std::string RemuxInto(const RemuxRequest& request, const std::string& written, const std::string& shown);

}  // namespace quorbel::av
