// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Plain GETs over libcurl with blocking, pull-style reading: the caller asks for lines or blocks and the transfer
// goes on only as fast as it reads, so a large body never piles up in memory.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "net/site_config.h"

namespace quorbel {

// A failed transfer: refused or reset connection, timeout, broken body. what() is curl's message text.
class TransferError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A transfer ended because its work was cancelled (see transfer_cancel.h): never retried, never reported as a fault.
class TransferCancelled : public TransferError {
  public:
    TransferCancelled() : TransferError("the transfer was cancelled") {}
};

// An answer that breaks one of the bounds set on it (too long, a line too long, more than it announced): a second
// try would get the same, so it is not retried.
class TransferRefused : public TransferError {
  public:
    using TransferError::TransferError;
};

// Whether a response may come from a local web cache. This client keeps no cache, so both send the same request;
// the flag records what each operation asks for.
enum class CachePolicy { Allowed, Reload };

// How long a transfer may wait.
struct TransferTimeouts {
    long connectMs = 30000;
    long stallMs = 60000;  // nothing received for this long while the caller waits: a transfer error
    // Less than kSlowTransferBytes received in this much of the caller's waiting: a transfer error too, so a server
    // that drips a byte now and then cannot hold a transfer for hours.
    long slowWindowMs = 60000;

    static TransferTimeouts ForPages(const SiteConfig& site) {
        return {site.connectTimeoutMs, site.stallTimeoutMs, site.slowWindowMs};
    }
    static TransferTimeouts ForSegments(const SiteConfig& site) {
        return {site.connectTimeoutMs, site.segmentStallTimeoutMs, site.slowWindowMs};
    }
};

inline constexpr uint64_t kSlowTransferBytes = 1024;

// What a request may add to a plain GET.
struct RequestRange {
    uint64_t from = 0;    // "Range: bytes=N-"
    std::string ifRange;  // "If-Range": the validator of the answer the held bytes came from; empty when none
    std::optional<uint64_t> last{};  // "Range: bytes=N-LAST": the part ends at this byte; none: at the body's end
};

class HttpResponse;

// Prepares the HTTP client once per process; call at start-up, before any thread transfers. False when it cannot
// be used (the start-up then reports that the network cannot be initialised). Sessions call it too.
bool InitialiseTransfers();

// One operation's transfers. Cheap to make; holds no connection between responses.
class HttpSession {
  public:
    // The user agent defaults to the application's name.
    explicit HttpSession(TransferTimeouts timeouts, std::string userAgent = {});

    // Sends the GET and waits for the response head. Returns nullptr when the address cannot be served at all
    // (malformed, or a scheme other than http and https, also after a redirect). Throws TransferError when the
    // server cannot be reached or fails before the head arrived. With range, asks for the body from that byte on
    // (with If-Range when it names a validator); the server may answer 206 with that part or 200 with the whole body.
    std::unique_ptr<HttpResponse> Open(const std::string& url, CachePolicy cache,
                                       std::optional<RequestRange> range = std::nullopt);

  private:
    TransferTimeouts timeouts_;
    std::string userAgent_;
    const std::atomic<bool>* cancel_;  // the cancel flag of the thread that made the session, if any
};

// A response being received. Every read may throw TransferError.
class HttpResponse {
  public:
    ~HttpResponse();
    HttpResponse(const HttpResponse&) = delete;
    HttpResponse& operator=(const HttpResponse&) = delete;

    // Bounds on what the answer may deliver (0: none): a line longer than maxLine bytes, or a body longer than
    // maxBody bytes, ends the transfer with TransferRefused carrying the message.
    void Limit(size_t maxLine, uint64_t maxBody, std::string message);

    // The next line without its LF and with every CR removed; false at the end. A last line without LF is returned;
    // a line cut off by a failed transfer is not (the read throws).
    bool ReadLine(std::string& line);
    // Fills buf with n bytes unless the body ends first; returns the count, 0 at the end. When the transfer fails
    // after part of a block arrived, that part is returned and the next read throws.
    size_t ReadBlock(char* buf, size_t n);
    // What has arrived of the body, waiting only while nothing has: up to n bytes, empty at the end. The bytes stay
    // valid until the next read; a failed transfer throws once what arrived before it was read.
    std::string_view ReadArrived(size_t n);

    // Status of the final response (after redirects).
    long StatusCode() const;
    // The announced Content-Length, none when the server sent none.
    std::optional<uint64_t> ContentLength() const;
    // The Content-Type header, empty when absent.
    std::string ContentType() const;
    // The whole Content-Range of a 206 answer ("bytes 100-199/200"); none for any other answer, or when the range
    // names no full length.
    struct ContentRange {
        uint64_t first;
        uint64_t last;
        uint64_t total;
        bool operator==(const ContentRange&) const = default;
    };
    std::optional<ContentRange> WholeRange() const;
    // Whether the answer says its address takes byte ranges ("Accept-Ranges: bytes").
    bool AcceptsRanges() const;
    // The answer's ETag, else its Last-Modified: what an If-Range of a later request names; empty when neither.
    std::string Validator() const;

    struct State;

  private:
    friend class HttpSession;
    explicit HttpResponse(std::unique_ptr<State> state);
    // Waits until at least one byte is buffered or the body ended; false at the end. A failed transfer throws
    // when mayThrow is set, else reads as ended.
    bool Fill(bool mayThrow);

    std::unique_ptr<State> state_;
};

// "charset=..." of a Content-Type value, empty when it names none.
std::string CharsetOf(const std::string& contentType);

}  // namespace quorbel
