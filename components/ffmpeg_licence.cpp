// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/ffmpeg_licence.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace quorbel {

// Copies the licence text that the linked libavformat reports into a std::string.
std::string FfmpegLicence() {
    return avformat_license();
}

}  // namespace quorbel
