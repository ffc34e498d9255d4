// SPDX-License-Identifier: GPL-3.0-or-later
#include "demo/background_video.h"

#include <exception>

namespace quorbel::demo {

// Filled at construction, so Ready() is true and Wait() returns without waiting.
PendingSegments::PendingSegments(std::vector<std::string> segments)
    : segments_(std::make_shared<const std::vector<std::string>>(std::move(segments))) {}

void PendingSegments::Fulfil(std::vector<std::string> segments) {
    {
        std::lock_guard lock(mutex_);
        segments_ = std::make_shared<const std::vector<std::string>>(std::move(segments));
    }
    // Notifies after the lock is released, so woken waiters do not block on the mutex at once.
    changed_.notify_all();
}

void PendingSegments::Abandon() {
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
    }
    changed_.notify_all();
}

std::shared_ptr<const std::vector<std::string>> PendingSegments::Wait(std::chrono::milliseconds most) const {
    std::unique_lock lock(mutex_);
    // Ends early once segments are set or the object is abandoned. On a timeout segments_ is still
    // null, so the caller gets nullptr.
    changed_.wait_for(lock, most, [this] { return segments_ || abandoned_; });
    // Once abandoned, even segments that were fulfilled are withheld.
    return abandoned_ ? nullptr : segments_;
}

bool PendingSegments::Ready() const {
    std::lock_guard lock(mutex_);
    return segments_ && !abandoned_;
}

BackgroundVideo::BackgroundVideo(std::string cacheFolder) : cacheFolder_(std::move(cacheFolder)) {
    // Cached files are read here, on the constructing thread, so both parts can be ready before
    // Start is ever called.
    if (std::vector<std::string> clip = CachedSampleClip(cacheFolder_); !clip.empty()) {
        clip_->Fulfil(std::move(clip));
    }
    if (std::vector<std::string> segments = CachedDemoSegments(cacheFolder_); !segments.empty()) {
        segments_->Fulfil(std::move(segments));
    }
}

BackgroundVideo::~BackgroundVideo() {
    // The stop comes first so that a running maker can end. Abandoning then wakes every waiting
    // request before the join.
    stop_.Stop();
    segments_->Abandon();
    clip_->Abandon();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void BackgroundVideo::Start(std::function<void(const std::string&, std::chrono::milliseconds)> done) {
    // Does nothing when both parts were cached or a thread already exists; in the first case
    // `done` is never called.
    if (Ready() || thread_.joinable()) {
        return;
    }
    // The thread captures this; the destructor joins it before any member it uses is destroyed.
    thread_ = std::thread([this, done = std::move(done)] {
        const auto began = std::chrono::steady_clock::now();
        std::string clipMadeWith = "ffmpeg";
        std::string segmentsMadeWith = "ffmpeg";
        try {
            if (!clip_->Ready()) {
                // The clip is made before the segments; each maker may overwrite its "MadeWith"
                // string, which stays "ffmpeg" for a part taken from the cache.
                clip_->Fulfil(SampleClipSegments(cacheFolder_, clipMadeWith, &stop_));
            }
            if (!segments_->Ready()) {
                segments_->Fulfil(DemoSegments(cacheFolder_, segmentsMadeWith, &stop_));
            }
        } catch (const std::exception&) {
            // Out of memory, at worst: the site goes on, answering its videos' requests with 503.
            segments_->Abandon();
            clip_->Abandon();
            return;
        }
        // A stopped run reports nothing, since its parts may be incomplete.
        if (!stop_.Stopped() && done) {
            // Segments made "built-in" with the clip made by "ffmpeg" give "built-in and ffmpeg".
            const std::string madeWith =
                segmentsMadeWith == clipMadeWith ? segmentsMadeWith : segmentsMadeWith + " and " + clipMadeWith;
            done(madeWith,
                 std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began));
        }
    });
}

}  // namespace quorbel::demo
