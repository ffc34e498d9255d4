// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/http_transfer.h"

#include <curl/curl.h>

#include <strings.h>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "net/transfer_cancel.h"
#include "platform/paths.h"

namespace quorbel {

namespace {

using Clock = std::chrono::steady_clock;

// curl hands over at most this much per call; the buffer stops taking data (the transfer pauses) above the high
// water mark, so a body is never held in memory beyond a few of these.
constexpr long kCurlBufferSize = 256 * 1024;
// OnBody pauses curl once this much unread data is buffered, so the unread bytes stay below this
// plus one curl delivery, about 1.25 MiB.
constexpr size_t kHighWater = 1024 * 1024;
// Passed as CURLOPT_MAXREDIRS: a longer chain ends in a curl error before any final head, which
// Open throws as a TransferError.
constexpr int kMaxRedirects = 20;

// Runs curl_global_init once per process however many threads get here; every later call returns
// the result of that first one.
CURLcode EnsureCurlInitialised() {
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result;
}

// Deleters that let unique_ptr release each kind of curl handle with its matching cleanup call.
struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// A header's value without the spaces around it.
std::string HeaderValue(const char* data, size_t n) {
    std::string value(data, n);
    const size_t first = value.find_first_not_of(" \t");
    const size_t last = value.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
}

// "bytes FIRST-LAST/TOTAL" of a Content-Range value; false when it is not of that form.
bool ParseContentRange(const std::string& value, uint64_t& first, uint64_t& last, uint64_t& total) {
    const size_t unit = value.find("bytes ");
    if (unit == std::string::npos)
        return false;
    const char* p = value.data() + unit + 6;
    const char* end = value.data() + value.size();
    // Parses one number at p and, when `after` is given, requires that character next and steps
    // over it.
    auto number = [&](uint64_t& into, char after) {
        const auto parsed = std::from_chars(p, end, into);
        if (parsed.ec != std::errc() || (after != '\0' && (parsed.ptr == end || *parsed.ptr != after)))
            return false;
        p = parsed.ptr + (after != '\0' ? 1 : 0);
        return true;
    };
    return number(first, '-') && number(last, '/') && number(total, '\0') && first <= last && last < total;
}

// Only http and https are served; anything else is not an address this layer opens.
bool IsServedAddress(const std::string& url) {
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return false;
    char* scheme = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || scheme == nullptr)
        return false;
    std::string lower(scheme);
    curl_free(scheme);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower == "http" || lower == "https";
}

}  // namespace

// The whole of one transfer: one easy handle driven by a multi handle of its own, the buffer that
// OnBody fills and the readers drain, and the flags that the header and body callbacks set for
// Pump and the readers.
struct HttpResponse::State {
    std::unique_ptr<CURL, EasyDeleter> easy;
    std::unique_ptr<CURLM, MultiDeleter> multi;
    // Lets the destructor detach the easy handle only when it was added to the multi.
    bool attached = false;
    TransferTimeouts timeouts;
    // Bytes before readPos are already read; [readPos, size) is unread.
    std::vector<char> buffer;
    size_t readPos = 0;
    // Set when OnBody refused data with CURL_WRITEFUNC_PAUSE; Pump resumes the transfer once the
    // reader has taken some.
    bool paused = false;
    // True once the final response head ended or body bytes arrived; Open waits for this.
    bool headDone = false;
    bool sawLocation = false;
    bool done = false;
    bool cancelled = false;
    bool refused = false;  // a bound was broken; errorText says which
    // The session's cancel flag; null when there is none, which also makes Pump poll for up to a
    // second instead of 50 ms.
    const std::atomic<bool>* cancel = nullptr;
    // Held for the transfer's life because curl keeps a pointer to the list rather than copying
    // it.
    std::unique_ptr<curl_slist, ListDeleter> requestHeaders;
    std::string contentRange;  // of the final response
    std::string etag;
    std::string lastModified;
    bool acceptsRanges = false;
    // Zero means no limit, for both the line and the body bound.
    size_t maxLine = 0;
    uint64_t maxBody = 0;
    uint64_t bodyBytes = 0;
    std::string limitMessage;
    // The slow-transfer check: time spent waiting inside Pump, and the bytes of the current window.
    Clock::duration waiting{};
    Clock::duration windowFrom{};
    uint64_t windowBytes = 0;
    CURLcode result = CURLE_OK;
    Clock::time_point lastProgress;
    // curl's error buffer, also written by Pump's own timeout messages; ErrorMessage prefers it to
    // curl's generic text.
    char errorText[CURL_ERROR_SIZE] = {};

    // The body runs before the members are destroyed, so the easy handle leaves the multi before
    // either is cleaned up.
    ~State() {
        if (attached)
            curl_multi_remove_handle(multi.get(), easy.get());
    }

    size_t Available() const { return buffer.size() - readPos; }

    // Once everything is read the buffer is emptied for reuse; a partly read buffer keeps its read
    // prefix until OnBody compacts it.
    void Consume(size_t n) {
        readPos += n;
        if (readPos == buffer.size()) {
            buffer.clear();
            readPos = 0;
        }
    }

    std::string ErrorMessage() const {
        if (errorText[0] != '\0')
            return errorText;
        return curl_easy_strerror(result);
    }

    // A cancel outranks a broken bound, which outranks a curl error: a body limit hit while
    // cancelling still throws TransferCancelled.
    [[noreturn]] void ThrowError() const {
        if (cancelled)
            throw TransferCancelled();
        if (refused)
            throw TransferRefused(limitMessage);
        throw TransferError(ErrorMessage());
    }

    // Ends the transfer for good; what is buffered is dropped, so the next read reports it.
    void EndNow(CURLcode code) {
        done = true;
        result = code;
        buffer.clear();
        readPos = 0;
    }

    // A raised cancel flag ends the transfer at once, whatever is buffered or still arriving.
    void CheckCancel() {
        if (cancel != nullptr && cancel->load() && !cancelled) {
            cancelled = true;
            EndNow(CURLE_ABORTED_BY_CALLBACK);
        }
        if (cancelled)
            ThrowError();
    }

    void Refuse() {
        refused = true;
        EndNow(CURLE_WRITE_ERROR);
        ThrowError();
    }

    // curl's write callback. A pause keeps nothing and counts nothing: curl hands the same data
    // again after the resume. When half or more of the buffer is read it is compacted first: with
    // 600 KiB buffered and 400 KiB read, those 400 KiB are erased. The body count is checked
    // before copying, so the delivery that crosses maxBody is not buffered at all.
    static size_t OnBody(char* data, size_t size, size_t count, void* self) {
        auto& state = *static_cast<State*>(self);
        const size_t n = size * count;
        if (state.Available() >= kHighWater) {
            state.paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        if (state.readPos > 0 && state.readPos >= state.buffer.size() / 2) {
            state.buffer.erase(state.buffer.begin(), state.buffer.begin() + static_cast<ptrdiff_t>(state.readPos));
            state.readPos = 0;
        }
        state.bodyBytes += n;
        if (state.maxBody > 0 && state.bodyBytes > state.maxBody) {
            state.refused = true;
            // refused makes ThrowError report TransferRefused with the limit message instead of
            // the write error.
            return 0;  // curl ends the transfer with a write error
        }
        state.buffer.insert(state.buffer.end(), data, data + n);
        // Body bytes mean the head is over, even when no blank header line marked it.
        state.headDone = true;
        state.lastProgress = Clock::now();
        state.windowBytes += n;
        return n;
    }

    // curl's header callback, called for each line of every head, redirects and 1xx answers
    // included. A status line starts a new head and clears the fields kept per head, so they end
    // up describing the final response. Header bytes also count as progress for the stall and slow
    // checks.
    static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
        auto& state = *static_cast<State*>(self);
        const size_t n = size * count;
        state.lastProgress = Clock::now();
        state.windowBytes += n;
        if (n >= 5 && std::memcmp(data, "HTTP/", 5) == 0) {
            state.sawLocation = false;
            state.contentRange.clear();
            state.etag.clear();
            state.lastModified.clear();
            state.acceptsRanges = false;
        } else if (n >= 14 && strncasecmp(data, "accept-ranges:", 14) == 0) {
            // Only the exact token "bytes", in any case, counts; "none" or a list does not.
            state.acceptsRanges = strcasecmp(HeaderValue(data + 14, n - 14).c_str(), "bytes") == 0;
        } else if (n >= 14 && strncasecmp(data, "content-range:", 14) == 0) {
            state.contentRange.assign(data + 14, n - 14);
        } else if (n >= 5 && strncasecmp(data, "etag:", 5) == 0) {
            state.etag = HeaderValue(data + 5, n - 5);
        } else if (n >= 14 && strncasecmp(data, "last-modified:", 14) == 0) {
            state.lastModified = HeaderValue(data + 14, n - 14);
        } else if (n >= 9 && strncasecmp(data, "location:", 9) == 0) {
            state.sawLocation = true;
        } else if ((n == 2 && data[0] == '\r' && data[1] == '\n') || (n == 1 && data[0] == '\n')) {
            // The end of one response head: the final one unless curl goes on to a redirect target or this was an
            // interim 1xx answer.
            long status = 0;
            // The status of the head just ended: a 302 with Location is skipped as curl follows
            // it, a 302 without one is final, and 100 Continue stays below 200.
            curl_easy_getinfo(state.easy.get(), CURLINFO_RESPONSE_CODE, &status);
            const bool redirects = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
            if (status >= 200 && !(redirects && state.sawLocation))
                state.headDone = true;
        }
        return n;
    }

    // Drives the transfer until ready() holds or the transfer ends. Nothing received for the stall timeout ends it
    // with a timeout error. Time the caller spent away does not count.
    template <typename Ready>
    void Pump(Ready ready) {
        const Clock::time_point entered = Clock::now();
        // Restarting the stall clock on entry keeps the caller's time away from counting as
        // silence.
        lastProgress = entered;
        struct CountWaiting {
            State& state;
            Clock::time_point entered;
            ~CountWaiting() { state.waiting += Clock::now() - entered; }
        } counted{*this, entered};
        while (!done && !ready()) {
            // Resuming may deliver held data through OnBody within curl_easy_pause itself, so
            // ready() is checked right after.
            if (paused) {
                paused = false;
                curl_easy_pause(easy.get(), CURLPAUSE_CONT);
                if (ready())
                    break;
            }
            int running = 0;
            curl_multi_perform(multi.get(), &running);
            int queued = 0;
            // With one handle on the multi, CURLMSG_DONE is this transfer's end and carries its
            // result.
            while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
                if (message->msg == CURLMSG_DONE) {
                    done = true;
                    result = message->data.result;
                }
            }
            if (cancel != nullptr && cancel->load()) {
                // Ends the transfer for good, like a stall, also while data keeps arriving.
                cancelled = true;
                EndNow(CURLE_ABORTED_BY_CALLBACK);
                break;
            }
            // Skips the checks and the poll: the loop condition or the resume at its top deals
            // with these cases.
            if (done || ready() || paused)
                continue;
            const auto waited =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastProgress).count();
            if (waited >= timeouts.stallMs) {
                // Ends the transfer for good: every later read reports the same error.
                done = true;
                result = CURLE_OPERATION_TIMEDOUT;
                std::snprintf(errorText, sizeof errorText,
                              "Operation timed out after %lld milliseconds with no data received",
                              static_cast<long long>(waited));
                break;
            }
            // Checked after the stall, so that a server that sends nothing at all keeps its message.
            const Clock::duration inWindow = waiting + (Clock::now() - entered) - windowFrom;
            const long windowMs =
                static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(inWindow).count());
            if (windowMs >= timeouts.slowWindowMs) {
                if (windowBytes < kSlowTransferBytes) {
                    done = true;
                    result = CURLE_OPERATION_TIMEDOUT;
                    std::snprintf(errorText, sizeof errorText,
                                  "Operation too slow: less than %llu bytes received in %ld milliseconds",
                                  static_cast<unsigned long long>(kSlowTransferBytes), windowMs);
                    break;
                }
                // Enough bytes arrived, so a new window starts now with its count at zero.
                windowFrom += inWindow;
                windowBytes = 0;
            }
            // A cancel is noticed within a twentieth of a second: a slow link leaves the poll waiting for its
            // next bytes, and the cancel of several connections passes through one more thread.
            const long wait = std::min(
                {timeouts.stallMs - static_cast<long>(waited), timeouts.slowWindowMs - windowMs, cancel ? 50L : 1000L});
            curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(std::max<long>(wait, 1)), nullptr);
        }
    }
};

// True when curl's process-wide setup succeeded; calling it again repeats nothing.
bool InitialiseTransfers() {
    return EnsureCurlInitialised() == CURLE_OK;
}

// An empty user agent becomes ApplicationName(); the cancel flag is the one current where the
// session is made.
HttpSession::HttpSession(TransferTimeouts timeouts, std::string userAgent)
    : timeouts_(timeouts),
      userAgent_(userAgent.empty() ? ApplicationName() : std::move(userAgent)),
      cancel_(CurrentCancelFlag()) {
    EnsureCurlInitialised();
}

// Returns null for an address that is not http or https; otherwise returns once the final head
// ended or body bytes arrived, so status and headers can be read. A failure before that throws,
// one after it comes with a later read.
std::unique_ptr<HttpResponse> HttpSession::Open(const std::string& url, CachePolicy cache,
                                                std::optional<RequestRange> range) {
    // No cache of our own: a reload asks the server for nothing different, so no request header is added.
    (void)cache;
    if (!IsServedAddress(url))
        return nullptr;
    // A cancel raised before the request starts throws without opening a connection.
    if (cancel_ != nullptr && cancel_->load())
        throw TransferCancelled();

    auto state = std::make_unique<HttpResponse::State>();
    state->timeouts = timeouts_;
    state->cancel = cancel_;
    state->easy.reset(curl_easy_init());
    state->multi.reset(curl_multi_init());
    if (!state->easy || !state->multi)
        throw TransferError("cannot start a transfer: out of memory");
    CURL* easy = state->easy.get();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // The same restriction on redirects keeps curl from following a Location to any other scheme.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
    curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent_.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeouts_.connectMs);
    // curl then uses no signals for its timeouts, which a multithreaded process needs.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kCurlBufferSize);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, state->errorText);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpResponse::State::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, state.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpResponse::State::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, state.get());
    // The RANGE value: from 100 with no last gives "100-", from 0 to 99 gives "0-99".
    const std::string bytes =
        range ? std::to_string(range->from) + "-" + (range->last ? std::to_string(*range->last) : std::string())
              : std::string();
    if (range) {
        curl_easy_setopt(easy, CURLOPT_RANGE, bytes.c_str());
        if (!range->ifRange.empty()) {
            // With If-Range the server sends the part only while the validator still matches, and
            // the whole body otherwise.
            const std::string header = "If-Range: " + range->ifRange;
            state->requestHeaders.reset(curl_slist_append(nullptr, header.c_str()));
            if (!state->requestHeaders)
                throw TransferError("cannot start a transfer: out of memory");
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, state->requestHeaders.get());
        }
    }
    if (curl_multi_add_handle(state->multi.get(), easy) != CURLM_OK) {
        throw TransferError("cannot start a transfer");
    }
    state->attached = true;

    HttpResponse::State& s = *state;
    // Waits for the head only; the body stays with curl and the buffer until read.
    s.Pump([&s] { return s.headDone || s.Available() > 0; });
    if (s.done && s.result != CURLE_OK && !s.headDone) {
        // A redirect to a scheme outside http and https ends this way, and gives null like an
        // unserved address.
        if (s.result == CURLE_UNSUPPORTED_PROTOCOL || s.result == CURLE_URL_MALFORMAT)
            return nullptr;
        s.ThrowError();
    }
    return std::unique_ptr<HttpResponse>(new HttpResponse(std::move(state)));
}

HttpResponse::HttpResponse(std::unique_ptr<State> state) : state_(std::move(state)) {}

HttpResponse::~HttpResponse() = default;

// The body bound counts every body byte received since Open, including bytes already buffered; the
// line bound is checked by ReadLine.
void HttpResponse::Limit(size_t maxLine, uint64_t maxBody, std::string message) {
    state_->maxLine = maxLine;
    state_->maxBody = maxBody;
    state_->limitMessage = std::move(message);
}

// True when unread bytes are there. At the end, a stored curl error is thrown when mayThrow is set
// and otherwise left for the next call; a clean end returns false. A cancel throws either way.
bool HttpResponse::Fill(bool mayThrow) {
    State& s = *state_;
    s.CheckCancel();
    if (s.Available() == 0 && !s.done)
        s.Pump([&s] { return s.Available() > 0; });
    if (s.Available() > 0)
        return true;
    if (s.result != CURLE_OK && mayThrow)
        s.ThrowError();
    return false;
}

// Returns false only when no byte was left; a last line without "\n" is returned as a line.
// Exceeding maxLine drops the transfer and throws TransferRefused.
bool HttpResponse::ReadLine(std::string& line) {
    line.clear();
    bool any = false;
    while (Fill(true)) {
        State& s = *state_;
        const char* begin = s.buffer.data() + s.readPos;
        const char* end = begin + s.Available();
        const char* lf = static_cast<const char*>(std::memchr(begin, '\n', s.Available()));
        const char* stop = lf != nullptr ? lf : end;
        // Every "\r" is dropped, not only the last one: "a\rb\r\n" gives "ab".
        for (const char* p = begin; p != stop; ++p) {
            if (*p != '\r')
                line.push_back(*p);
        }
        any = true;
        s.Consume(static_cast<size_t>(stop - begin) + (lf != nullptr ? 1 : 0));
        if (s.maxLine > 0 && line.size() > s.maxLine)
            s.Refuse();
        if (lf != nullptr)
            return true;
    }
    return any;
}

// Fills the block until n bytes or the end: with 2048 asked and 500 bytes arriving before an
// error, it returns 500 and the next call throws.
size_t HttpResponse::ReadBlock(char* buf, size_t n) {
    size_t got = 0;
    // A block cut short by an error still hands over what arrived; the error comes with the next read.
    while (got < n && Fill(got == 0)) {
        State& s = *state_;
        const size_t take = std::min(n - got, s.Available());
        std::memcpy(buf + got, s.buffer.data() + s.readPos, take);
        s.Consume(take);
        got += take;
    }
    return got;
}

// Hands out unread bytes without copying; the view points into the buffer and holds only until the
// next read on this response.
std::string_view HttpResponse::ReadArrived(size_t n) {
    if (!Fill(true)) {
        return {};
    }
    State& s = *state_;
    const size_t take = std::min(n, s.Available());
    const std::string_view bytes(s.buffer.data() + s.readPos, take);
    // Consume empties the buffer only for the next body bytes to land in, which the next read lets in.
    s.Consume(take);
    return bytes;
}

// The status of the last response curl received, after any redirects.
long HttpResponse::StatusCode() const {
    long status = 0;
    curl_easy_getinfo(state_->easy.get(), CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// Empty when curl knows no length, as for a chunked or close-delimited body.
std::optional<uint64_t> HttpResponse::ContentLength() const {
    curl_off_t length = -1;
    if (curl_easy_getinfo(state_->easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(length);
}

// curl owns the returned text, so it is copied; empty when the response named no type.
std::string HttpResponse::ContentType() const {
    char* type = nullptr;
    curl_easy_getinfo(state_->easy.get(), CURLINFO_CONTENT_TYPE, &type);
    return type != nullptr ? type : "";
}

// Only a 206 whose Content-Range parses gives a range.
std::optional<HttpResponse::ContentRange> HttpResponse::WholeRange() const {
    ContentRange range{};
    if (StatusCode() != 206 || !ParseContentRange(state_->contentRange, range.first, range.last, range.total))
        return std::nullopt;
    return range;
}

bool HttpResponse::AcceptsRanges() const {
    return state_->acceptsRanges;
}

// The ETag when sent, else Last-Modified, else empty: the value to send back as If-Range.
std::string HttpResponse::Validator() const {
    return !state_->etag.empty() ? state_->etag : state_->lastModified;
}

// Found in a lower-cased copy and cut from the original, whose positions match: "text/html;
// Charset=\"UTF-8\"" gives "UTF-8". Empty when there is no charset.
std::string CharsetOf(const std::string& contentType) {
    std::string lower = contentType;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const size_t at = lower.find("charset=");
    if (at == std::string::npos)
        return {};
    size_t begin = at + 8;
    // A quoted value starts after its opening quote; the closing one stops the scan below.
    if (begin < contentType.size() && contentType[begin] == '"')
        ++begin;
    size_t end = begin;
    while (end < contentType.size() && contentType[end] != ';' && contentType[end] != '"' &&
           !std::isspace(static_cast<unsigned char>(contentType[end]))) {
        ++end;
    }
    return contentType.substr(begin, end - begin);
}

}  // namespace quorbel
