// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The demo site's video segments made on a thread of their own, so that the site answers from its first second and
// a request for a video waits until the video is there.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "demo/demo_media.h"

namespace quorbel::demo {

// Whole FLV files that may still be in the making.
class PendingSegments {
  public:
    PendingSegments() = default;
    explicit PendingSegments(std::vector<std::string> segments);  // there at once

    void Fulfil(std::vector<std::string> segments);
    // Those waiting, and those who ask later, get nothing (the site is stopping).
    void Abandon();
    // The segments; waits at most `most` while they are being made, nullptr when they are not there by then.
    std::shared_ptr<const std::vector<std::string>> Wait(std::chrono::milliseconds most) const;
    bool Ready() const;

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::shared_ptr<const std::vector<std::string>> segments_;
    bool abandoned_ = false;
};

// The demo segments and the sample clip of a cache folder: those already there are ready at once, Start() makes the
// others (the clip first, which the sample page needs) with ffmpeg, or draws them when ffmpeg cannot.
class BackgroundVideo {
  public:
    explicit BackgroundVideo(std::string cacheFolder);
    ~BackgroundVideo();  // ends a running ffmpeg, abandons what is not made, waits for the thread
    BackgroundVideo(const BackgroundVideo&) = delete;
    BackgroundVideo& operator=(const BackgroundVideo&) = delete;

    const std::shared_ptr<PendingSegments>& Segments() const { return segments_; }
    const std::shared_ptr<PendingSegments>& Clip() const { return clip_; }
    // Both were in the cache; then MadeWith() is "ffmpeg" and Start() has nothing to do.
    bool Ready() const { return segments_->Ready() && clip_->Ready(); }

    // Makes what the cache lacks on a thread of its own; `done` is called there once everything is ready, with how
    // it was made ("ffmpeg", "built-in" or "ffmpeg and built-in") and how long it took. Called once.
    void Start(std::function<void(const std::string& madeWith, std::chrono::milliseconds took)> done);

  private:
    std::string cacheFolder_;
    std::shared_ptr<PendingSegments> segments_ = std::make_shared<PendingSegments>();
    std::shared_ptr<PendingSegments> clip_ = std::make_shared<PendingSegments>();
    ProgramStop stop_;
    std::thread thread_;
};

}  // namespace quorbel::demo
