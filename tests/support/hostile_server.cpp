// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/hostile_server.h"

#include <memory>
#include <mutex>

namespace quorbel::testing {
namespace {

// The first byte a "Range: bytes=N-" header asks for; none without one.
std::optional<uint64_t> AskedFrom(const demo::HttpRequest& request) {
    const std::string range = request.Header("Range");
    // A prefix test, since rfind from position 0 can only match at the start. For "bytes=500-" the
    // rest is "500-", and std::stoull stops at the dash, giving 500.
    if (range.rfind("bytes=", 0) != 0) {
        return std::nullopt;
    }
    return std::stoull(range.substr(6));
}

// Builds a 206 answer with the given part and ETag. Content-Range is added only when total is
// above zero, which is how NoContentRange leaves it out. A 300-byte part from 500 of 1000 reads
// "bytes 500-799/1000".
demo::HttpResponse Part(const std::string& body, uint64_t from, uint64_t total, const std::string& etag) {
    demo::HttpResponse part = demo::HttpResponse::Text(body, "video/x-flv");
    part.status = 206;
    part.Header("ETag", etag);
    if (total > 0) {
        part.Header("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(from + body.size() - 1) +
                                         "/" + std::to_string(total));
    }
    return part;
}

}  // namespace

const char* RangeLieName(RangeLie lie) {
    switch (lie) {
        case RangeLie::NoContentRange:
            return "no Content-Range";
        case RangeLie::WrongStart:
            return "wrong start";
        case RangeLie::WrongTotal:
            return "wrong total";
        case RangeLie::ShortBody:
            return "short body";
        case RangeLie::ChangedFile:
            return "file changed";
    }
    return "?";
}

demo::HttpHandler LyingRanges(std::string body, RangeLie lie, std::string changed) {
    // Every copy of the handler shares this flag, so only the very first request, from whichever
    // thread, counts as first.
    auto first = std::make_shared<std::once_flag>();
    return [body = std::move(body), lie, changed = std::move(changed), first](const demo::HttpRequest& request) {
        bool isFirst = false;
        std::call_once(*first, [&] { isFirst = true; });
        if (isFirst) {
            // The whole body with ETag v1, cut at half its size: a 1000-byte body is cut at 500,
            // so the client has to ask for the rest.
            return demo::HttpResponse::Text(body, "video/x-flv").Header("ETag", "\"v1\"").ResetAfter(body.size() / 2);
        }
        const std::optional<uint64_t> from = AskedFrom(request);
        if (lie == RangeLie::ChangedFile) {
            demo::HttpResponse now = demo::HttpResponse::Text(changed, "video/x-flv").Header("ETag", "\"v2\"");
            const std::string ifRange = request.Header("If-Range");
            // Only a request without If-Range, or one whose If-Range names the current v2, gets
            // the answer marked with AcceptRanges. One naming v1 gets the plain whole answer.
            return ifRange.empty() || ifRange == "\"v2\"" ? now.AcceptRanges() : now;
        }
        // No Range, a Range from 0, or one at or past the end gets the whole body honestly, so the
        // lie is told only to a real resume.
        if (!from || *from == 0 || *from >= body.size()) {
            return demo::HttpResponse::Text(body, "video/x-flv").Header("ETag", "\"v1\"");
        }
        const uint64_t size = body.size();
        switch (lie) {
            case RangeLie::NoContentRange:
                return Part(body.substr(*from), *from, 0, "\"v1\"");
            case RangeLie::WrongStart: {
                // Starts 100 bytes early, clamped at 0, and says so: asked from 500 of 1000, it
                // sends from 400 with "bytes 400-999/1000".
                const uint64_t start = *from > 100 ? *from - 100 : 0;
                return Part(body.substr(start), start, size, "\"v1\"");
            }
            case RangeLie::WrongTotal: {
                // The file grew: its first bytes are another body's.
                const std::string longer = std::string(*from, 'x') + body.substr(*from / 2) + body.substr(*from / 2);
                // For a 1000-byte body asked from 500, longer is 500 'x' bytes and then the body
                // from 250 twice (750 each), 2000 bytes in all. The part sent is its last 1500
                // bytes, labelled "bytes 500-1999/2000".
                return Part(longer.substr(*from), *from, longer.size(), "\"v1\"");
            }
            case RangeLie::ShortBody: {
                // Half of the rest is sent: from 500 of 1000, that is 250 bytes. Content-Range is
                // the last header Part adds when total is set, so it is rewritten to claim the
                // whole rest, "bytes 500-999/1000".
                demo::HttpResponse part = Part(body.substr(*from, (size - *from) / 2), *from, size, "\"v1\"");
                part.headers.back().second =
                    "bytes " + std::to_string(*from) + "-" + std::to_string(size - 1) + "/" + std::to_string(size);
                return part;
            }
            case RangeLie::ChangedFile:
                break;
        }
        return demo::HttpResponse::Text(body, "video/x-flv");
    };
}

demo::HttpResponse Endless(std::string pattern, std::string contentType) {
    demo::HttpResponse response = demo::HttpResponse::Text("", std::move(contentType)).NoLength();
    response.bodySize = uint64_t{1} << 40;
    // Each piece is cut from the pattern by its absolute offset, so pieces join seamlessly: with
    // "ab", offset 3 and n 2 give "ba".
    response.generator = [pattern = std::move(pattern)](uint64_t offset, char* buf, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            buf[i] = pattern[(offset + i) % pattern.size()];
        }
    };
    return response;
}

demo::HttpResponse Drip(std::string body, uint64_t bytesPerSecond, std::string contentType) {
    return demo::HttpResponse::Text(std::move(body), std::move(contentType)).Drip(bytesPerSecond);
}

}  // namespace quorbel::testing
