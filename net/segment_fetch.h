// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One video segment from the network into its file in TEMP, and several at once.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/segment_join.h"
#include "net/site_config.h"
#include "net/transfer_listeners.h"
#include "platform/outcome.h"
#include "platform/write_limit.h"

namespace quorbel {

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
// written, also when the free space of its folder is less than the announced length.
Outcome FetchSegment(const SegmentFetchContext& context, const std::string& url, const std::string& segmentPath,
                     const SegmentReport& report, SegmentFile& segment);

// A segment still to fetch: its address, its file, and its share of the progress bar.
struct PendingSegment {
    size_t index;
    std::string url;
    std::string path;
    int progressStart;
    int progressEnd;
};

// Fetches the segments with up to `connections` transfers at once into their files, each closed when complete.
// One bar for the whole video, moved on this thread. When one segment fails the others stop too. Ok, or the failure of
// the first segment that failed (as FetchSegment's).
Outcome FetchSegmentsInParallel(const SegmentFetchContext& context, const std::vector<PendingSegment>& pending,
                                int connections);

}  // namespace quorbel
