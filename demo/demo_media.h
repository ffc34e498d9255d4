// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The demo site's video segments: real, playable FLV made with ffmpeg when it is installed (kept in a cache folder
// between runs), else small FLV files drawn here, which players can play too.
#include <string>
#include <vector>

namespace quorbel::demo {

// Three segments of a few seconds each, whole FLV files in segment order. Made with ffmpeg into cacheFolder when
// ffmpeg is there (reused when already made), else drawn here. `madeWith` tells which ("ffmpeg" or "built-in").
std::vector<std::string> DemoSegments(const std::string& cacheFolder, std::string& madeWith);

// The sample page's clip: kSampleClipSeconds of 640x360 video with sound, cut into kSampleClipSegments FLV
// segments of equal length, each starting at time 0 as the video host serves them. Made with ffmpeg into cacheFolder
// at first use (reused after), else drawn here at the built-in size and pace. `madeWith` as for DemoSegments.
inline constexpr int kSampleClipSeconds = 160;
inline constexpr int kSampleClipSegments = 4;
std::vector<std::string> SampleClipSegments(const std::string& cacheFolder, std::string& madeWith);

// A playable FLV of `frames` frames at 10 frames per second, 64x48 pixels in the screen-video codec (stored zlib
// blocks, so no compressor is needed); the colours move with `seed`.
std::string SyntheticFlv(int frames, int seed);

// Runs the program (found on PATH) with its input empty; its standard output and error, together, into output when
// given. The exit status, -1 when it could not be started or did not end by itself.
int RunProgram(const std::vector<std::string>& argv, std::string* output = nullptr);

// RunProgram with the output discarded; true when the program ends with status 0.
bool RunQuietly(const std::vector<std::string>& argv);

}  // namespace quorbel::demo
