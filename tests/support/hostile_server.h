// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Answers of a hostile video site for the loopback server: resumed requests answered with lies, bodies that never
// end, bytes that drip. Each is a handler or an answer for demo::HttpServer, so any test can put one at a path.
#include <cstdint>
#include <string>

#include "demo/http_server.h"

namespace quorbel::testing {

// How a server lies when asked for the rest of a body ("Range: bytes=N-").
enum class RangeLie {
    NoContentRange,  // 206 and the rest, but no Content-Range
    WrongStart,      // 206 with a part that starts 100 bytes before the one asked for, saying so
    WrongTotal,      // 206 with the rest of a longer file, saying so
    ShortBody,       // 206 whose Content-Range names the rest but whose body is half of it
    ChangedFile,     // the file changed after the first answer: ETag "v2", honouring If-Range like a real server
};

const char* RangeLieName(RangeLie lie);

// Serves `body` (ETag "v1") so that the first answer is cut in the middle, a request for the rest gets the lie, and
// a request for the whole gets it whole. For ChangedFile, every answer after the first is `changed` (ETag "v2"):
// a Range request whose If-Range names "v1" gets the whole of it, one without If-Range the rest of it.
demo::HttpHandler LyingRanges(std::string body, RangeLie lie, std::string changed = {});

// A body that never ends (a terabyte, no Content-Length): `pattern` over and over.
demo::HttpResponse Endless(std::string pattern, std::string contentType = "text/html");

// The body at `bytesPerSecond`, in pieces a twentieth of a second apart: never silent long enough to time out.
demo::HttpResponse Drip(std::string body, uint64_t bytesPerSecond, std::string contentType = "text/html");

}  // namespace quorbel::testing
