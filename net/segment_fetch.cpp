// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/segment_fetch.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

#include "net/http_transfer.h"
#include "net/http_transfer_rules.h"
#include "net/transfer_cancel.h"
#include "platform/diagnostics.h"
#include "platform/file_error.h"
#include "platform/file_write.h"
#include "platform/work_folder.h"

namespace quorbel {
namespace {

constexpr size_t kNetworkBlock = 1024;

// The body of one response onto the end of the segment file, in blocks of 1024 bytes. have counts the bytes of the
// body that the file holds (more than 0 when this response is the rest of an earlier one) and grows with every block,
// also when a read fails part way. With the segment's full length known, a body that ends short of it is a broken
// transfer and one that goes beyond it is refused.
void ReceiveSegment(HttpResponse& response, std::FILE* segment, const std::string& segmentPath, uint64_t& have,
                    std::optional<uint64_t> whole, const SegmentReport& report, TransferProgress& reporting,
                    WriteLimit disk) {
    const long status = response.StatusCode();
    const uint64_t announced = status == 200 || status == 206 ? response.ContentLength().value_or(0) : 0;
    const uint64_t length = announced > 0 ? have + announced : 0;
    Diagnostic(DiagnosticKind::kLine, "Length:%llu\r\n", static_cast<unsigned long long>(length));
    const bool trace = TraceEnabled();
    char block[kNetworkBlock];
    for (;;) {
        const size_t n = response.ReadBlock(block, sizeof block);
        if (n == 0) {
            break;
        }
        if (whole && have + n > *whole) {
            throw TransferRefused("视频分段超过了服务器所说的长度");
        }
        if (WriteFileBytes(block, n, segment, disk) != n) {
            throw FileError::FromErrno(segmentPath);
        }
        have += n;
        reporting.AddReceivedBytes(n);
        report.received(have, length);
        if (trace) {
            Diagnostic(DiagnosticKind::kLine, "\b\b\b\b\b\b\b\b\b\b\b\b\b\b%llu",
                       static_cast<unsigned long long>(have));
        }
        // A short block is the end of the body, but a connection that broke shows only with the next read: read
        // on until the reader says the body has ended, so that a cut segment is fetched again.
    }
    if (std::fflush(segment) != 0) {
        throw FileError::FromErrno(segmentPath);
    }
    if (have == 0) {
        // Nothing to join: an empty answer is a segment that did not arrive.
        throw TransferError("The server sent an empty body");
    }
    if (whole && have < *whole) {
        throw TransferError("The server sent a short body");
    }
}

// A 206 answer continues the held bytes only when it says it starts right after them, belongs to a file of the
// length the first answer had, and runs to that file's end.
bool ContinuesHeldBytes(const HttpResponse& response, uint64_t have, uint64_t whole) {
    return whole > have && response.WholeRange() == HttpResponse::ContentRange{have, whole - 1, whole} &&
           response.ContentLength() == whole - have;
}

// A segment that cannot fit on the disk fails before its first byte is written.
void RequireRoomFor(const std::string& segmentPath, uint64_t length) {
    std::string folder = segmentPath.substr(0, segmentPath.rfind('/') + 1);
    if (folder.empty()) {
        folder = ".";
    }
    struct statvfs space {};
    if (::statvfs(folder.c_str(), &space) == 0 && uint64_t{space.f_bavail} * space.f_frsize < length) {
        throw FileError::FromErrno(segmentPath, ENOSPC);
    }
}

// Empties the segment file for a transfer that starts from the first byte again.
void StartOver(std::FILE* segment, const std::string& segmentPath, uint64_t& have) {
    if (std::fflush(segment) != 0 || ::ftruncate(::fileno(segment), 0) != 0) {
        throw FileError::FromErrno(segmentPath);
    }
    std::rewind(segment);
    have = 0;
}

// FetchSegment but for the file's failures, which it throws as FileError.
Outcome FetchOrThrow(const SegmentFetchContext& context, const std::string& url, const std::string& segmentPath,
                     const SegmentReport& report, SegmentFile& segment) {
    HttpSession session(TransferTimeouts::ForSegments(context.site));
    RetryRule retry(context.faults, kSegmentCaption);
    uint64_t have = 0;
    // The full length and the validator (ETag or Last-Modified) of the answer whose bytes the file holds.
    std::optional<uint64_t> whole;
    std::string validator;
    for (;;) {
        try {
            if (have > 0 && !whole) {
                // Without the file's length a resumed part cannot be checked: fetch it whole again.
                StartOver(segment.get(), segmentPath, have);
            }
            if (have == 0) {
                report.attemptFromStart();
            }
            const std::optional<RequestRange> range =
                have > 0 ? std::optional<RequestRange>(RequestRange{have, validator}) : std::nullopt;
            std::unique_ptr<HttpResponse> response = session.Open(url, CachePolicy::Reload, range);
            if (!response) {
                Diagnostic(DiagnosticKind::kLine, "open url %s error!!\r\n", url.c_str());
                segment.reset();
                return {OutcomeKind::Failed, "open url " + url + " error"};
            }
            RequireSuccessStatus(*response);
            if (!segment) {
                segment = OpenSegmentFile(segmentPath, "w+be");
            }
            const bool partial = response->StatusCode() == 206;
            if (range) {
                if (partial && ContinuesHeldBytes(*response, have, *whole)) {
                    Diagnostic(DiagnosticKind::kLine, "resuming %s at byte %llu\r\n", url.c_str(),
                               static_cast<unsigned long long>(have));
                } else {
                    StartOver(segment.get(), segmentPath, have);
                    report.attemptFromStart();
                    if (partial) {
                        // Part of some other body: none of it is kept, and the next try asks for the whole.
                        throw TransferError("The server answered the resumed request with another part");
                    }
                }
            } else if (partial) {
                throw TransferError("The server sent part of a body it was not asked for");
            }
            if (have == 0) {
                whole = response->ContentLength();
                validator = response->Validator();
                if (whole) {
                    RequireRoomFor(segmentPath, *whole);
                }
            }
            ReceiveSegment(*response, segment.get(), segmentPath, have, whole, report, context.progress, context.disk);
            std::rewind(segment.get());
            return {};
        } catch (const TransferError& error) {
            if (!retry.Retry(error)) {
                segment.reset();
                const bool cancelled = dynamic_cast<const TransferCancelled*>(&error) != nullptr;
                return {cancelled ? OutcomeKind::Cancelled : OutcomeKind::Reported, error.what()};
            }
        }
    }
}

}  // namespace

Outcome FetchSegment(const SegmentFetchContext& context, const std::string& url, const std::string& segmentPath,
                     const SegmentReport& report, SegmentFile& segment) {
    try {
        return FetchOrThrow(context, url, segmentPath, report, segment);
    } catch (const FileError& error) {
        segment.reset();
        return {OutcomeKind::CannotWrite, error.what()};
    }
}

SegmentFile OpenSegmentFile(const std::string& path, const char* mode) {
    SegmentFile file = CreateWorkFile(path, mode);
    if (!file) {
        throw FileError::FromErrno(path);
    }
    return file;
}

Outcome FetchSegmentsInParallel(const SegmentFetchContext& context, const std::vector<PendingSegment>& pending,
                                int connections) {
    struct Progress {
        std::atomic<uint64_t> have{0};
        std::atomic<uint64_t> length{0};
    };
    std::vector<Progress> progress(pending.size());
    std::vector<Outcome> results(pending.size());
    std::exception_ptr fault;
    // A file that cannot be written is told before the transfers it stopped.
    std::optional<Outcome> writeFailure;

    // The workers' transfers watch `stop`, raised when one segment fails or the task is cancelled.
    std::atomic<bool> stop{false};
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    int running = 0;

    auto work = [&] {
        const CancelScope cancellable(&stop);
        for (size_t i; !stop && (i = next++) < pending.size();) {
            const PendingSegment& segment = pending[i];
            const SegmentReport report{[&progress, i] { progress[i].have = 0; },
                                       [&progress, i](uint64_t have, uint64_t length) {
                                           progress[i].have = have;
                                           progress[i].length = length;
                                       }};
            try {
                // Each file is closed once it is complete: a video of many segments must not hold them all open.
                SegmentFile file;
                results[i] = FetchSegment(context, segment.url, segment.path, report, file);
            } catch (...) {
                std::lock_guard lock(mutex);
                if (!fault) {
                    fault = std::current_exception();
                }
                results[i] = {OutcomeKind::Failed, {}};
            }
            if (results[i].Kind() == OutcomeKind::CannotWrite) {
                std::lock_guard lock(mutex);
                if (!writeFailure) {
                    writeFailure = results[i];
                }
            }
            if (!results[i]) {
                stop = true;
            }
        }
        std::lock_guard lock(mutex);
        --running;
        finished.notify_all();
    };

    const int threads = std::max(1, std::min<int>(connections, static_cast<int>(pending.size())));
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex);
        running = threads;
    }
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back(work);
    }
    // This thread reports for all of them: the bar is the sum of every segment's share.
    for (bool done = false; !done;) {
        {
            std::unique_lock lock(mutex);
            done = finished.wait_for(lock, std::chrono::milliseconds(200), [&] { return running == 0; });
        }
        if (CancelRequested()) {
            stop = true;
        }
        int percent = 0;
        for (size_t i = 0; i < pending.size(); ++i) {
            const uint64_t length = progress[i].length;
            const uint64_t have = std::min<uint64_t>(progress[i].have, length);
            percent += length == 0
                           ? 0
                           : static_cast<int>(static_cast<uint64_t>(pending[i].progressEnd - pending[i].progressStart) *
                                              have / length);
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
