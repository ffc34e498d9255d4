// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The demo site's video segments: real, playable FLV made with ffmpeg when it is installed (kept in a cache folder
// between runs), else small FLV files drawn here, which players can play too.
#include <sys/types.h>

#include <mutex>
#include <string>
#include <vector>

namespace quorbel::demo {

class ProgramStop;

// Three segments of kDemoSegmentSeconds each, whole FLV files in segment order. Made with ffmpeg into cacheFolder when
// ffmpeg is there (reused when already made), else drawn here. `madeWith` tells which ("ffmpeg" or "built-in").
// A running ffmpeg is ended by `stop`, and the built-in segments take its place.
inline constexpr int kDemoSegmentSeconds = 4;
std::vector<std::string> DemoSegments(const std::string& cacheFolder, std::string& madeWith,
                                      ProgramStop* stop = nullptr);
// The segments of DemoSegments already in the cache folder; empty when one is missing.
std::vector<std::string> CachedDemoSegments(const std::string& cacheFolder);

// The sample page's clip: kSampleClipSeconds of 640x360 video with sound, cut into kSampleClipSegments FLV
// segments of equal length, each starting at time 0 as the video host serves them. Made with ffmpeg into cacheFolder
// at first use (reused after), else drawn here at the built-in size and pace. `madeWith` and `stop` as for
// DemoSegments.
inline constexpr int kSampleClipSeconds = 160;
inline constexpr int kSampleClipSegments = 4;
std::vector<std::string> SampleClipSegments(const std::string& cacheFolder, std::string& madeWith,
                                            ProgramStop* stop = nullptr);
// The clip's segments already in the cache folder; empty when one is missing.
std::vector<std::string> CachedSampleClip(const std::string& cacheFolder);

// A playable FLV of `frames` frames at 10 frames per second, 64x48 pixels in the screen-video codec (stored zlib
// blocks, so no compressor is needed); the colours move with `seed`.
std::string SyntheticFlv(int frames, int seed);

// Lets another thread end the program that RunProgram runs: Stop() kills it (with what it started), and any program
// started after.
class ProgramStop {
  public:
    void Stop();
    bool Stopped() const;

  private:
    friend int RunProgram(const std::vector<std::string>& argv, std::string* output, ProgramStop* stop);
    mutable std::mutex mutex_;
    pid_t running_ = -1;  // a child not yet reaped, so that its number cannot have gone to another process
    bool stopped_ = false;
};

// Runs the program (found on PATH) with its input empty and no signal blocked or ignored; its standard output and
// error, together, into output when given. With a stop it runs in a process group of its own, so that a Ctrl+C at
// the terminal reaches only the caller, which ends it through the stop. The exit status, -1 when it could not be
// started, was stopped or did not end by itself.
int RunProgram(const std::vector<std::string>& argv, std::string* output = nullptr, ProgramStop* stop = nullptr);

// RunProgram with the output discarded; true when the program ends with status 0.
bool RunQuietly(const std::vector<std::string>& argv);

}  // namespace quorbel::demo
