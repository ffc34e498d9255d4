// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The length of a video that the FLV component does not read, measured with libavformat.
#include <string>

namespace quorbel {

struct VideoLength {
    bool measured = false;      // false: the file could not be opened or analysed
    double milliseconds = 0.0;  // 0 when nothing in the file gives a length
    // When not measured: "av_open_input_file <reason>" or "av_find_stream_info <reason>".
    std::string error;
};

// Measures the stream that av_find_best_stream picks as the video (stream 0 is often the audio, and its frame count
// is 0 in FLV, MPEG, Matroska and TS files): frame count ÷ frame rate, else the stream's duration, else the
// container's, else the sum of the stream's packet durations. Never divides by a zero or unknown rate.
VideoLength MeasureVideoLength(const std::string& path);

}  // namespace quorbel
