// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One video segment from the network into its file in TEMP, and several at once.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/http_transfer.h"
#include "net/segment_join.h"
#include "net/site_config.h"
#include "net/transfer_listeners.h"
#include "platform/outcome.h"
#include "platform/write_limit.h"

namespace quorbel {

class SegmentPlacement;

// What a segment's transfer shows the user: the bar moves with its bytes; a fresh attempt starts it at the segment's
// first byte again.
struct SegmentReport {
    std::function<void()> attemptFromStart;
    std::function<void(uint64_t have, uint64_t length)> received;  // length 0: unknown
};

// Who hears from the segments' transfers, and the site whose timeouts they keep.
struct SegmentFetchContext {
    TransferFaultBox& faults;
    TransferProgress& progress;
    const SiteConfig& site;
    WriteLimit disk;
};

// What the first transfer of a segment shares with connections that take over the tail of its body.
struct SegmentShare {
    // Told the head of the answer that starts the body and the body's length; true when other connections may take
    // parts of it from now on.
    std::function<bool(const HttpResponse& response, uint64_t length)> opened;
    // The transfer's bytes end here: lowered when another connection takes the tail over.
    std::atomic<uint64_t> end{UINT64_MAX};
    // Where the bytes go when they are placed in the joined file (none: the segment's file), and the segment's index
    // there.
    SegmentPlacement* placement = nullptr;
    size_t index = 0;
};

// Opens a segment file; throws FileError when it cannot.
SegmentFile OpenSegmentFile(const std::string& path, const char* mode);

// One segment from the network into its file (created or emptied), with the retry rule around opening and reading.
// A transfer that broke after part of the body arrived goes on from there when the server answers the Range request
// (with If-Range naming the first answer's ETag or Last-Modified) with exactly the rest of the same file: 206, a
// Content-Range from the held bytes to the end of a file of the first answer's length, and a body that long. Any
// other answer starts the segment over from its first byte; a part of another body is never kept. A segment ends
// with exactly the length its answer announced (shorter: a broken transfer; longer: refused). Ok: segment is the file,
// open at its first byte. Failed when the address gave no response; Reported when the retry rule gave up and told the
// user; Cancelled when the transfer was cancelled; CannotWrite ("cannot write PATH: REASON") when the file cannot be
// written, also when the free space of its folder is less than the announced length. With a share whose `opened`
// said yes, the transfer ends at share.end, and a resumed answer that is not exactly the rest fails the attempt
// instead of emptying the file.
Outcome FetchSegment(const SegmentFetchContext& context, const std::string& url, const std::string& segmentPath,
                     const SegmentReport& report, SegmentFile& segment, SegmentShare* share = nullptr);

inline constexpr uint64_t kMinPartBytes = 1 << 20;

// A segment still to fetch: its address, its file, and its share of the progress bar.
struct PendingSegment {
    size_t index;
    std::string url;
    std::string path;
    int progressStart;
    int progressEnd;
};

// What the caller learns of the segments while they arrive: each one complete (every part of it in its closed file),
// and whether the rest need no longer be fetched.
struct SegmentsWatch {
    std::function<void(size_t index)> complete;
    std::function<bool()> halted;
    // When given, the segments' bytes go through it (placed in the joined file or into their files).
    SegmentPlacement* placement = nullptr;
};

// Fetches the segments with up to `connections` transfers at once into their files, each closed when complete. A
// connection with no segment left to start takes the back of the largest part still arriving, when the server takes
// ranges of that segment: half of it while both halves are at least kMinPartBytes, and of the segment's last part
// what lies beyond its next kMinPartBytes; each part is asked for with a Range naming the
// first answer's validator in If-Range, kept only when the answer is exactly that part of a body of the same length,
// and resumed from its own bytes when cut. Without ranges a segment comes whole over one connection.
// One bar for the whole video, moved on this thread. When one segment fails the others stop too. Ok, or the failure of
// the first segment that failed (as FetchSegment's). With a watch, its `complete` hears of each segment (index as
// in PendingSegment) from the thread that finished it, and once `halted` holds every transfer stops (Cancelled).
Outcome FetchSegmentsInParallel(const SegmentFetchContext& context, const std::vector<PendingSegment>& pending,
                                int connections, const SegmentsWatch* watch = nullptr);

}  // namespace quorbel
