// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the status line adds while a video downloads: the bytes so far, the whole that the progress bar implies, and
// the time left at the pace so far. The download reports only bytes and a percentage, so the whole is an estimate.
#include <cstdint>
#include <string>

namespace quorbel {

// The status text the video download sets as it starts.
inline constexpr char kVideoDownloadStatus[] = "正在下载FLV...时间可能会很长，请等待";

// "12.3MB / 约45.6MB，剩余 0:32"; without the time left while less than a second has passed, and empty while
// nothing has arrived or the bar stands at 0 or 100.
std::string DownloadFigures(uint64_t bytesDone, int percent, double secondsSoFar);

// "512B", "12.3KB", "45.6MB", "1.25GB".
std::string ByteCountText(uint64_t bytes);

}  // namespace quorbel
