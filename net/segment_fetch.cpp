#include "net/segment_fetch.h"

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
// also when a read fails part way.
void ReceiveSegment(HttpResponse& response, std::FILE* segment, const std::string& segmentPath, uint64_t& have,
                    const SegmentReport& report, TransferProgress& reporting, WriteLimit disk) {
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
}

// Empties the segment file for a transfer that starts from the first byte again.
void StartOver(std::FILE* segment, const std::string& segmentPath, uint64_t& have) {
    if (std::fflush(segment) != 0 || ::ftruncate(::fileno(segment), 0) != 0) {
        throw FileError::FromErrno(segmentPath);
    }
    std::rewind(segment);
    have = 0;
}

}  // namespace

Fetch FetchSegment(const SegmentFetchContext& context, const std::string& url, const std::string& segmentPath,
                   const SegmentReport& report, SegmentFile& segment) {
    HttpSession session(TransferTimeouts::ForSegments(context.site));
    RetryRule retry(context.faults, kSegmentCaption);
    uint64_t have = 0;
    for (;;) {
        try {
            if (have == 0) {
                report.attemptFromStart();
            }
            const std::optional<uint64_t> resumeAt = have > 0 ? std::optional<uint64_t>(have) : std::nullopt;
            std::unique_ptr<HttpResponse> response = session.Open(url, CachePolicy::Reload, resumeAt);
            if (!response) {
                Diagnostic(DiagnosticKind::kLine, "open url %s error!!\r\n", url.c_str());
                segment.reset();
                return Fetch::NoResponse;
            }
            RequireSuccessStatus(*response);
            if (!segment) {
                segment = OpenSegmentFile(segmentPath, "w+be");
            }
            if (resumeAt) {
                if (response->RangeStart() == resumeAt) {
                    Diagnostic(DiagnosticKind::kLine, "resuming %s at byte %llu\r\n", url.c_str(),
                               static_cast<unsigned long long>(have));
                } else {
                    StartOver(segment.get(), segmentPath, have);
                    report.attemptFromStart();
                }
            }
            ReceiveSegment(*response, segment.get(), segmentPath, have, report, context.progress, context.disk);
            std::rewind(segment.get());
            return Fetch::Done;
        } catch (const TransferError& error) {
            if (!retry.Retry(error)) {
                segment.reset();
                return Fetch::Aborted;
            }
        }
    }
}

SegmentFile OpenSegmentFile(const std::string& path, const char* mode) {
    SegmentFile file = CreateWorkFile(path, mode);
    if (!file) {
        throw FileError::FromErrno(path);
    }
    return file;
}

Fetch FetchSegmentsInParallel(const SegmentFetchContext& context, const std::vector<PendingSegment>& pending,
                              int connections, std::vector<SegmentFile>& segments) {
    struct Progress {
        std::atomic<uint64_t> have{0};
        std::atomic<uint64_t> length{0};
    };
    std::vector<Progress> progress(pending.size());
    std::vector<SegmentFile> files(pending.size());
    std::vector<Fetch> results(pending.size(), Fetch::Done);
    std::exception_ptr fault;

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
                results[i] = FetchSegment(context, segment.url, segment.path, report, files[i]);
            } catch (...) {
                std::lock_guard lock(mutex);
                if (!fault) {
                    fault = std::current_exception();
                }
                results[i] = Fetch::Aborted;
            }
            if (results[i] != Fetch::Done) {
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
    for (size_t i = 0; i < pending.size(); ++i) {
        if (results[i] != Fetch::Done) {
            return results[i];
        }
    }
    for (size_t i = 0; i < pending.size(); ++i) {
        segments[pending[i].index] = std::move(files[i]);
    }
    return Fetch::Done;
}

}  // namespace quorbel
