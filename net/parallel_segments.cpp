// SPDX-License-Identifier: GPL-3.0-or-later
// Several segments at once, and parts of one segment over several connections when the server takes ranges.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "net/http_transfer.h"
#include "net/http_transfer_rules.h"
#include "net/placed_join.h"
#include "net/segment_fetch.h"
#include "net/transfer_cancel.h"
#include "platform/diagnostics.h"
#include "platform/file_error.h"
#include "platform/file_owners.h"
#include "platform/file_write.h"

namespace quorbel {
namespace {

// Large blocks: a part is written at its own place in the file, with nothing traced per block.
constexpr size_t kPartBlock = 1 << 20;

// Bytes [begin, end) of a segment's file, `have` of them from begin on written. The first part is the segment's own
// transfer, whose end is its share's.
struct Part {
    uint64_t begin = 0;
    std::atomic<uint64_t>* end = nullptr;
    std::atomic<uint64_t> ownEnd{0};
    std::atomic<uint64_t> have{0};
    bool done = false;

    uint64_t Left() const {
        const uint64_t at = begin + have.load();
        const uint64_t stop = end->load();
        return stop > at ? stop - at : 0;
    }
};

// Where a free connection cuts a part still arriving, as a downloader of fixed-size pieces does: in half while both
// halves are at least kMinPartBytes, and the segment's last part also where the front keeps kMinPartBytes and a
// shorter tail is left. A segment of 1.5 MiB thus comes over two connections, not one.
std::optional<uint64_t> CutPoint(const Part& part, uint64_t segmentLength) {
    const uint64_t left = part.Left();
    const uint64_t end = part.end->load();
    if (left >= 2 * kMinPartBytes) {
        return end - left / 2;
    }
    if (end == segmentLength && left > kMinPartBytes) {
        return end - left + kMinPartBytes;
    }
    return std::nullopt;
}

struct Segment {
    const PendingSegment* pending = nullptr;
    SegmentShare share;
    bool started = false;
    bool splittable = false;  // the first answer took ranges: later parts may be taken
    bool failed = false;
    uint64_t length = 0;
    std::string validator;
    std::atomic<uint64_t> announced{0};  // the length the bar counts against, once an answer gave it
    std::deque<Part> parts;              // stable addresses: the connections hold them
};

// One part of a split segment over its own connection, with the retry rule; the answer must be exactly the part
// asked for, from a body of the segment's length.
Outcome FetchPart(const SegmentFetchContext& context, const Segment& segment, Part& part, SegmentPlacement* placement) {
    const std::string& url = segment.pending->url;
    const std::string& path = segment.pending->path;
    HttpSession session(TransferTimeouts::ForSegments(context.site));
    RetryRule retry(context.faults, kSegmentCaption, url);
    SegmentFile file;
    for (;;) {
        try {
            const uint64_t from = part.begin + part.have;
            const uint64_t end = part.end->load();
            if (from >= end) {
                return {};
            }
            std::unique_ptr<HttpResponse> response =
                session.Open(url, CachePolicy::Reload, RequestRange{from, segment.validator, end - 1});
            if (!response) {
                Diagnostic(DiagnosticKind::kLine, "open url %s error!!\r\n", url.c_str());
                return {OutcomeKind::Failed, "open url " + url + " error"};
            }
            RequireSuccessStatus(*response);
            if (response->WholeRange() != HttpResponse::ContentRange{from, end - 1, segment.length} ||
                response->ContentLength() != end - from) {
                throw TransferError("The server answered the range request with another part");
            }
            if (!file) {
                file = OpenFile(path, "r+be");
                if (!file) {
                    throw FileError::FromErrno(path);
                }
            }
            if (::fseeko(file.get(), static_cast<off_t>(from), SEEK_SET) != 0) {
                throw FileError::FromErrno(path);
            }
            for (;;) {
                const uint64_t at = part.begin + part.have;
                const uint64_t stop = part.end->load();
                if (at >= stop) {
                    break;
                }
                const std::string_view block =
                    response->ReadArrived(static_cast<size_t>(std::min<uint64_t>(kPartBlock, stop - at)));
                const size_t n = block.size();
                if (n == 0) {
                    break;
                }
                if (placement != nullptr) {
                    placement->Put(segment.pending->index, at, block, file.get(), context.disk);
                } else if (WriteFileBytes(block.data(), n, file.get(), context.disk) != n) {
                    throw FileError::FromErrno(path);
                }
                part.have += n;
                context.progress.AddReceivedBytes(n);
            }
            if (std::fflush(file.get()) != 0) {
                throw FileError::FromErrno(path);
            }
            if (part.begin + part.have < part.end->load()) {
                throw TransferError("The server sent a short body");
            }
            return {};
        } catch (const TransferError& error) {
            if (!retry.Retry(error)) {
                const bool cancelled = dynamic_cast<const TransferCancelled*>(&error) != nullptr;
                return {cancelled ? OutcomeKind::Cancelled : OutcomeKind::Reported, error.what()};
            }
        }
    }
}

}  // namespace

Outcome FetchSegmentsInParallel(const SegmentFetchContext& context, const std::vector<PendingSegment>& pending,
                                int connections, const SegmentsWatch* watch) {
    std::deque<Segment> segments(pending.size());
    for (size_t i = 0; i < pending.size(); ++i) {
        segments[i].pending = &pending[i];
    }
    std::vector<Outcome> results;
    std::exception_ptr fault;
    // A file that cannot be written is told before the transfers it stopped.
    std::optional<Outcome> writeFailure;

    // The workers' transfers watch `stop`, raised when one segment fails or the task is cancelled.
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable changed;
    size_t next = 0;
    int running = 0;
    int probing = 0;  // first transfers whose answer has not said yet whether the segment takes ranges

    // The segment's first transfer says whether its server takes ranges of it.
    auto opened = [&](Segment& segment, const HttpResponse& response, uint64_t length) {
        std::lock_guard lock(mutex);
        if (segment.parts.size() == 1 && response.AcceptsRanges() && length > kMinPartBytes) {
            segment.splittable = true;
            segment.length = length;
            segment.validator = response.Validator();
            segment.share.end = length;
        }
        if (segment.parts.size() == 1 && !segment.started) {
            segment.started = true;
            --probing;
        }
        changed.notify_all();
        return segment.splittable;
    };

    // What a free connection does next, under the lock: start the next segment, else take the back of the largest
    // part still arriving; nothing when neither is left.
    struct Job {
        Segment* segment = nullptr;
        Part* part = nullptr;  // none: the segment's first transfer
    };
    auto take = [&](std::unique_lock<std::mutex>& lock) -> std::optional<Job> {
        for (;;) {
            if (stop) {
                return std::nullopt;
            }
            if (next < segments.size()) {
                Segment& segment = segments[next++];
                Part& first = segment.parts.emplace_back();
                first.end = &segment.share.end;
                ++probing;
                return Job{&segment, nullptr};
            }
            Segment* victimSegment = nullptr;
            Part* victim = nullptr;
            for (Segment& segment : segments) {
                for (Part& part : segment.parts) {
                    if (segment.splittable && !part.done && (!victim || part.Left() > victim->Left())) {
                        victimSegment = &segment;
                        victim = &part;
                    }
                }
            }
            const std::optional<uint64_t> cut = victim ? CutPoint(*victim, victimSegment->length) : std::nullopt;
            if (cut) {
                const uint64_t end = victim->end->load();
                const uint64_t middle = *cut;
                Part& part = victimSegment->parts.emplace_back();
                part.begin = middle;
                part.ownEnd = end;
                part.end = &part.ownEnd;
                victim->end->store(middle);
                return Job{victimSegment, &part};
            }
            if (probing == 0) {
                return std::nullopt;
            }
            // A first answer still to come may make its segment splittable.
            changed.wait_for(lock, std::chrono::milliseconds(100));
        }
    };

    auto finish = [&](Job job, Outcome result) {
        std::lock_guard lock(mutex);
        if (job.part == nullptr) {
            if (!job.segment->started) {
                job.segment->started = true;
                --probing;
            }
            job.segment->parts.front().done = true;
        } else {
            job.part->done = true;
        }
        if (result.Kind() == OutcomeKind::CannotWrite && !writeFailure) {
            writeFailure = result;
        }
        if (!result) {
            stop = true;
            job.segment->failed = true;
        }
        results.push_back(std::move(result));
        const auto& parts = job.segment->parts;
        if (watch != nullptr && watch->complete && !job.segment->failed &&
            std::all_of(parts.begin(), parts.end(), [](const Part& part) { return part.done; })) {
            watch->complete(job.segment->pending->index);
        }
        changed.notify_all();
    };

    auto work = [&] {
        const CancelScope cancellable(&stop);
        for (;;) {
            std::optional<Job> job;
            {
                std::unique_lock lock(mutex);
                job = take(lock);
            }
            if (!job) {
                break;
            }
            Outcome result;
            try {
                Segment& segment = *job->segment;
                if (job->part == nullptr) {
                    Part& first = segment.parts.front();
                    segment.share.opened = [&](const HttpResponse& response, uint64_t length) {
                        return opened(segment, response, length);
                    };
                    const SegmentReport report{[&first] { first.have = 0; },
                                               [&first, &segment](uint64_t have, uint64_t length) {
                                                   first.have = have;
                                                   segment.announced = length;
                                               }};
                    if (watch != nullptr) {
                        segment.share.placement = watch->placement;
                        segment.share.index = segment.pending->index;
                    }
                    // Each file is closed once it is complete: a video of many segments must not hold them all open.
                    SegmentFile file;
                    result = FetchSegment(context, segment.pending->url, segment.pending->path, report, file,
                                          &segment.share);
                } else {
                    result = FetchPart(context, segment, *job->part, watch != nullptr ? watch->placement : nullptr);
                }
            } catch (const FileError& error) {
                result = {OutcomeKind::CannotWrite, error.what()};
            } catch (...) {
                std::lock_guard lock(mutex);
                if (!fault) {
                    fault = std::current_exception();
                }
                result = {OutcomeKind::Failed, {}};
            }
            finish(*job, std::move(result));
        }
        std::lock_guard lock(mutex);
        --running;
        changed.notify_all();
    };

    const int threads = std::max(1, connections);
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex);
        running = threads;
    }
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back(work);
    }
    // This thread reports for all of them: the bar is the sum of every segment's share. It also passes a cancel on
    // to the transfers, so it looks often.
    for (bool done = false; !done;) {
        int percent = 0;
        {
            std::unique_lock lock(mutex);
            done = changed.wait_for(lock, std::chrono::milliseconds(50), [&] { return running == 0; });
            for (const Segment& segment : segments) {
                uint64_t have = 0;
                for (const Part& part : segment.parts) {
                    have += std::min<uint64_t>(part.have, part.end->load() - std::min(part.begin, part.end->load()));
                }
                const PendingSegment& shown = *segment.pending;
                const uint64_t length = segment.announced;
                if (length > 0) {
                    percent += static_cast<int>(static_cast<uint64_t>(shown.progressEnd - shown.progressStart) *
                                                std::min(have, length) / length);
                }
            }
        }
        if (CancelRequested() || (watch != nullptr && watch->halted && watch->halted())) {
            stop = true;
            changed.notify_all();
        }
        context.progress.SetProgress(pending.empty() ? 0 : pending.front().progressStart + percent);
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    if (fault) {
        std::rethrow_exception(fault);
    }
    if (writeFailure) {
        return *writeFailure;
    }
    for (const Outcome& result : results) {
        if (!result) {
            return result;
        }
    }
    return {};
}

}  // namespace quorbel
