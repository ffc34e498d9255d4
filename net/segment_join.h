// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Joining downloaded video segments into the target file: tag by tag when they are FLV, else a byte copy (one
// segment) or the re-encoding script (several).
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/placed_join.h"
#include "net/transfer_listeners.h"
#include "platform/file_owners.h"
#include "platform/outcome.h"
#include "platform/output_file.h"

namespace quorbel {

using SegmentFile = UniqueFile;
class FlvJoiner;

// Joins the segment files into the target, which is empty, and commits it; a target not committed is removed. Every
// segment is checked first: an FLV one tag by tag (CheckFlvTags), any other must be a video libavformat opens;
// BadData when one is neither, before anything is joined or started. The segment files are opened one at a time.
// When a segment is not FLV: with one segment the target becomes a byte copy of it (progress 80), with several the
// target keeps what was joined so far and the re-encoding script turns the segment files into the target path with
// the extension "mpg". CannotWrite ("cannot write PATH: REASON") when a segment cannot be read or the target cannot
// be written, also when it reaches the disk's limit.
Outcome JoinSegments(TransferProgress& reporting, OutputFile target, const std::vector<std::string>& segmentPaths);

// JoinSegments while the segments are still arriving, on a thread of its own: each segment is checked and appended
// as soon as it and every one before it are complete, so the video is written once. After a segment that is not FLV
// nothing more is appended; the rest are checked as they come and Finish ends as JoinSegments does. With
// removeJoined, a joined segment file is removed once no re-encoding can need it (every segment starts as FLV).
// With placeBytes (the target's write limit), the segments' bytes go through Placement(): the join then checks and
// rewrites in place what was placed, and the joined file is the same.
class SegmentJoin {
  public:
    SegmentJoin(TransferProgress& reporting, OutputFile target, std::vector<std::string> segmentPaths,
                bool removeJoined, std::optional<WriteLimit> placeBytes = std::nullopt);
    // Stops the join; a target not committed is removed.
    ~SegmentJoin();
    SegmentJoin(const SegmentJoin&) = delete;
    SegmentJoin& operator=(const SegmentJoin&) = delete;

    // The segment's file is complete and closed. Any thread.
    void Complete(size_t index);
    // A segment failed its check or the target could not be written: the rest need not be fetched. Any thread.
    bool Failed() const { return failed_; }
    // Once every segment is complete (or Failed): waits for the join and ends it; JoinSegments' outcome.
    Outcome Finish();
    // Where the fetch puts the segments' bytes; null without placeBytes.
    SegmentPlacement* Placement() { return placement_.get(); }

  private:
    void Run();
    // Checks the segment and appends it; a failure ends the join. Throws FileError.
    Outcome Join(size_t index);
    // Join of a segment whose bytes were placed in the target. Throws FileError.
    Outcome JoinPlaced(size_t index);
    // Waits until every segment is complete; false once the join stops.
    bool WaitAllComplete();
    // Cuts off what the target holds beyond the joined bytes (placed bytes moved back). Throws FileError.
    void TrimTarget();
    void RemoveJoinedWhenSafe();

    TransferProgress& reporting_;
    // Declared before the target, whose stream writes through it until it is closed.
    std::vector<char> buffer_;
    OutputFile target_;
    const std::vector<std::string> paths_;
    const bool removeJoined_;
    std::unique_ptr<FlvJoiner> joiner_;
    std::unique_ptr<SegmentPlacement> placement_;
    std::optional<WriteLimit> placeLimit_;
    std::optional<size_t> notFlvAt_;
    size_t joined_ = 0;
    size_t removed_ = 0;
    size_t flvHeadsSeen_ = 0;
    bool keepFiles_ = false;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> complete_;
    bool done_ = false;
    std::optional<Outcome> outcome_;
    std::atomic<bool> failed_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The target path with its extension replaced by "mpg" (up to and including its last "." followed by "mpg").
std::string ReencodedPath(const std::string& targetPath);

}  // namespace quorbel
