// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/segment_fetch.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <string_view>

#include "net/http_transfer.h"
#include "net/http_transfer_rules.h"
#include "net/placed_join.h"
#include "net/transfer_cancel.h"
#include "platform/diagnostics.h"
#include "platform/file_error.h"
#include "platform/file_write.h"
#include "platform/work_folder.h"

namespace quorbel {
namespace {

constexpr size_t kNetworkBlock = 1024;
constexpr size_t kArrivedBlock = 1 << 20;

// The body of one response onto the end of the segment file, in blocks of 1024 bytes; over several connections
// (with `end`) in what has arrived, up to kArrivedBlock at a time, which costs far fewer copies and writes per byte.
// have counts the bytes of the body that the file holds (more than 0 when this response is the rest of an earlier
// one) and grows with every block, also when a read fails part way. With the segment's full length known, a body that
// ends short of it is a broken transfer and one that goes beyond it is refused.
void ReceiveSegment(HttpResponse& response, std::FILE* segment, const std::string& segmentPath, uint64_t& have,
                    std::optional<uint64_t> whole, const SegmentReport& report, TransferProgress& reporting,
                    WriteLimit disk, const SegmentShare* share) {
    const std::atomic<uint64_t>* end = share != nullptr ? &share->end : nullptr;
    SegmentPlacement* placement = share != nullptr ? share->placement : nullptr;
    const long status = response.StatusCode();
    const uint64_t announced = status == 200 || status == 206 ? response.ContentLength().value_or(0) : 0;
    const uint64_t length = announced > 0 ? have + announced : 0;
    Diagnostic(DiagnosticKind::kLine, "Length:%llu\r\n", static_cast<unsigned long long>(length));
    const bool trace = TraceEnabled();
    char small[kNetworkBlock];
    for (;;) {
        const char* block = small;
        size_t n = 0;
        if (end != nullptr) {
            const std::string_view arrived = response.ReadArrived(kArrivedBlock);
            block = arrived.data();
            n = arrived.size();
        } else {
            n = response.ReadBlock(small, sizeof small);
        }
        if (n == 0) {
            break;
        }
        if (whole && have + n > *whole) {
            throw TransferRefused("视频分段超过了服务器所说的长度");
        }
        // The bytes from `end` on belong to another connection now.
        const size_t take =
            end ? static_cast<size_t>(std::min<uint64_t>(n, end->load() - std::min(have, end->load()))) : n;
        if (placement != nullptr) {
            placement->Put(share->index, have, std::string_view(block, take), segment, disk);
        } else if (WriteFileBytes(block, take, segment, disk) != take) {
            throw FileError::FromErrno(segmentPath);
        }
        have += take;
        reporting.AddReceivedBytes(take);
        report.received(have, length);
        if (trace) {
            Diagnostic(DiagnosticKind::kLine, "\b\b\b\b\b\b\b\b\b\b\b\b\b\b%llu",
                       static_cast<unsigned long long>(have));
        }
        if (take < n) {
            break;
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
    if (whole && have < std::min(*whole, end ? end->load() : *whole)) {
        throw TransferError("The server sent a short body");
    }
    if (placement != nullptr) {
        placement->Ended(share->index, have, whole && have == *whole, segment, disk);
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
void StartOver(std::FILE* segment, const std::string& segmentPath, uint64_t& have, const SegmentShare* share) {
    if (std::fflush(segment) != 0 || ::ftruncate(::fileno(segment), 0) != 0) {
        throw FileError::FromErrno(segmentPath);
    }
    std::rewind(segment);
    have = 0;
    if (share != nullptr && share->placement != nullptr) {
        share->placement->StartedOver(share->index);
    }
}

// FetchSegment but for the file's failures, which it throws as FileError.
Outcome FetchOrThrow(const SegmentFetchContext& context, const std::string& url, const std::string& segmentPath,
                     const SegmentReport& report, SegmentFile& segment, SegmentShare* share) {
    HttpSession session(TransferTimeouts::ForSegments(context.site));
    RetryRule retry(context.faults, kSegmentCaption, url);
    uint64_t have = 0;
    // The full length and the validator (ETag or Last-Modified) of the answer whose bytes the file holds.
    std::optional<uint64_t> whole;
    std::string validator;
    // Once other connections may write the tail of the file it is never emptied again: every answer must be exactly
    // the part asked for.
    bool split = false;
    for (;;) {
        try {
            if (have > 0 && !whole) {
                // Without the file's length a resumed part cannot be checked: fetch it whole again.
                StartOver(segment.get(), segmentPath, have, share);
            }
            if (have == 0 && !split) {
                report.attemptFromStart();
            }
            const std::optional<RequestRange> range =
                have > 0 || split ? std::optional<RequestRange>(RequestRange{have, validator}) : std::nullopt;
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
                } else if (split) {
                    throw TransferError("The server answered the resumed request with another part");
                } else {
                    StartOver(segment.get(), segmentPath, have, share);
                    report.attemptFromStart();
                    if (partial) {
                        // Part of some other body: none of it is kept, and the next try asks for the whole.
                        throw TransferError("The server answered the resumed request with another part");
                    }
                }
            } else if (partial) {
                throw TransferError("The server sent part of a body it was not asked for");
            }
            if (have == 0 && !partial) {
                whole = response->ContentLength();
                validator = response->Validator();
                if (whole) {
                    RequireRoomFor(segmentPath, *whole);
                }
                if (share != nullptr && share->placement != nullptr) {
                    share->placement->Opened(share->index, whole);
                }
                if (whole) {
                    split = share != nullptr && share->opened(*response, *whole);
                }
            }
            ReceiveSegment(*response, segment.get(), segmentPath, have, whole, report, context.progress, context.disk,
                           share);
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
                     const SegmentReport& report, SegmentFile& segment, SegmentShare* share) {
    try {
        return FetchOrThrow(context, url, segmentPath, report, segment, share);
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

}  // namespace quorbel
