// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/http_transfer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/http_server.h"
#include "tests/support/refused_port.h"

namespace quorbel {
namespace {

using demo::HttpResponse;
using demo::HttpServer;

// Short stall timeouts only where a stall is the case under test: on a loaded machine a healthy transfer can pause.
constexpr TransferTimeouts kNormal{10000, 10000};
// kShort differs from kNormal only in its second field, set to 400 ms so that /stall and
// /stall-head end quickly.
constexpr TransferTimeouts kShort{10000, 400};

// ReadLine returns false once the body is used up; every line read before that is kept, including
// a last line without LF.
std::vector<std::string> AllLines(quorbel::HttpResponse& response) {
    std::vector<std::string> lines;
    std::string line;
    while (response.ReadLine(line))
        lines.push_back(line);
    return lines;
}

// ReadBlock returns how many bytes it placed in buf and 0 at the end of the body; only those bytes
// are appended, because a short last block leaves older bytes behind them in buf.
std::string ReadAll(quorbel::HttpResponse& response, size_t block) {
    std::string all;
    std::string buf(block, '\0');
    while (const size_t got = response.ReadBlock(buf.data(), block))
        all.append(buf, 0, got);
    return all;
}

// The three ways a server can mark where a body ends: a Content-Length header, chunked coding, or
// closing the connection.
enum class Framing { Length, Chunked, UntilClose };

// Framing::Length leaves the response exactly as HttpResponse::Text builds it.
HttpResponse Framed(std::string body, Framing framing) {
    HttpResponse response = HttpResponse::Text(std::move(body));
    if (framing == Framing::Chunked)
        response.Chunked();
    if (framing == Framing::UntilClose)
        response.NoLength();
    return response;
}

// Every case runs under all three framings, so line splitting must not depend on how the body is
// delimited. "\n\r\n" gives two empty lines because the CR is dropped, "x\r" gives "x" without any
// LF, and an empty body gives no lines at all.
TEST(HttpTransfer, LinesEndAtLfAndLoseEveryCr) {
    struct Case {
        std::string body;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"a\r\nbc\r\n", {"a", "bc"}},
        {"a\nbc\n", {"a", "bc"}},
        {"a\rb\nc", {"ab", "c"}},  // a CR inside a line disappears; a last line without LF is still read
        {"\n\r\n", {"", ""}},
        {"", {}},
        {"x\r", {"x"}},
    };
    HttpServer server;
    for (const Framing framing : {Framing::Length, Framing::Chunked, Framing::UntilClose}) {
        for (const Case& c : cases) {
            server.Serve("/page", Framed(c.body, framing));
            HttpSession session(kNormal);
            auto response = session.Open(server.Url("/page"), CachePolicy::Allowed);
            ASSERT_TRUE(response);
            EXPECT_EQ(AllLines(*response), c.lines)
                << "body " << ::testing::PrintToString(c.body) << " framing " << static_cast<int>(framing);
        }
    }
}

// The generator can fill any byte range: the byte at offset k is (k * 7) % 251, so the content can
// be checked at any position without keeping the whole body; for example, offset 300 gives 2100 %
// 251 = 92.
TEST(HttpTransfer, BlocksAreFilledExactlyUntilTheBodyEnds) {
    const uint64_t size = 5 * 1024 * 1024 + 123;  // several times what the reader buffers
    HttpServer server;
    HttpResponse body;
    body.bodySize = size;
    body.generator = [](uint64_t offset, char* buf, size_t n) {
        for (size_t i = 0; i < n; ++i)
            buf[i] = static_cast<char>((offset + i) * 7 % 251);
    };
    server.Serve("/big", body);
    server.Serve("/big-chunked", HttpResponse(body).Chunked());
    for (const std::string path : {"/big", "/big-chunked"}) {
        HttpSession session(kNormal);
        auto response = session.Open(server.Url(path), CachePolicy::Reload);
        ASSERT_TRUE(response);
        std::vector<char> block(1000);
        uint64_t total = 0;
        bool contentRight = true;
        for (;;) {
            const size_t got = response->ReadBlock(block.data(), block.size());
            if (got == 0)
                break;
            // Every block before the last must be filled completely, so ReadBlock waits for more
            // data rather than handing back whatever one network read brought. The last block
            // holds the remainder: 5243003 bytes in blocks of 1000 leave 3.
            if (total + got < size) {
                ASSERT_EQ(got, block.size()) << path << " at " << total;
            }
            for (size_t i = 0; i < got; ++i) {
                contentRight = contentRight && block[i] == static_cast<char>((total + i) * 7 % 251);
            }
            total += got;
        }
        EXPECT_EQ(total, size) << path;
        EXPECT_TRUE(contentRight) << path;
    }
}

// A status of 404 or 500 is not a failure to open: Open returns a response that carries its
// status, length and body.
TEST(HttpTransfer, ErrorPagesAreResponsesWithStatusAndLength) {
    HttpServer server;
    server.Serve("/missing", HttpResponse::Status(404, "not here"));
    server.Serve("/broken", HttpResponse::Status(500, "broken").Header("Content-Type", "text/html; charset=UTF-8"));
    server.Serve("/chunked", HttpResponse::Text("abc").Chunked());
    HttpSession session(kNormal);

    auto missing = session.Open(server.Url("/missing"), CachePolicy::Allowed);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->StatusCode(), 404);
    // 8 is the length of "not here".
    EXPECT_EQ(missing->ContentLength(), 8u);
    // Blocks of 3 bytes return 3, 3 and 2, then 0.
    EXPECT_EQ(ReadAll(*missing, 3), "not here");

    auto broken = session.Open(server.Url("/broken"), CachePolicy::Allowed);
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->StatusCode(), 500);
    // CharsetOf takes the charset parameter out of the Content-Type value.
    EXPECT_EQ(CharsetOf(broken->ContentType()), "UTF-8");

    auto chunked = session.Open(server.Url("/chunked"), CachePolicy::Allowed);
    ASSERT_TRUE(chunked);
    // A chunked body announces no length, so ContentLength is empty, yet the body is still read
    // whole.
    EXPECT_EQ(chunked->ContentLength(), std::nullopt);
    EXPECT_EQ(ReadAll(*chunked, 10), "abc");
}

// A relative redirect to /target is followed, and the status seen is the target's 200, not the
// redirect's. A redirect to ftp or file gives nullptr instead of an exception.
TEST(HttpTransfer, RedirectsAreFollowedOnlyToHttp) {
    HttpServer server;
    server.Serve("/target", HttpResponse::Text("arrived"));
    server.Serve("/hop", HttpResponse::Redirect("/target"));
    server.Serve("/to-ftp", HttpResponse::Redirect("ftp://127.0.0.1/file"));
    server.Serve("/to-file", HttpResponse::Redirect("file:///etc/passwd", 301));
    HttpSession session(kNormal);

    auto hop = session.Open(server.Url("/hop"), CachePolicy::Allowed);
    ASSERT_TRUE(hop);
    EXPECT_EQ(hop->StatusCode(), 200);
    EXPECT_EQ(ReadAll(*hop, 100), "arrived");

    EXPECT_EQ(session.Open(server.Url("/to-ftp"), CachePolicy::Allowed), nullptr);
    EXPECT_EQ(session.Open(server.Url("/to-file"), CachePolicy::Allowed), nullptr);
}

// Open returns nullptr without throwing for any address that is not a well-formed http one:
// another scheme, no scheme, a broken separator, an empty string, an unclosed IPv6 bracket.
TEST(HttpTransfer, AddressesOtherThanHttpGiveNoResponse) {
    HttpSession session(kNormal);
    for (const std::string url : {"ftp://127.0.0.1/a.xml", "file:///etc/hostname", "127.0.0.1/a.xml", "http//x/y", "",
                                  "gopher://127.0.0.1/", "http://[::1/"}) {
        EXPECT_EQ(session.Open(url, CachePolicy::Allowed), nullptr) << url;
    }
}

// Each network fault comes as a TransferError: a reset, a body shorter than its announced length,
// a stall longer than kShort's 400 ms, an empty reply, a refused connection, and a head that never
// arrives.
TEST(HttpTransfer, NetworkFailuresAreTransferErrorsWithCurlsText) {
    HttpServer server;
    server.Serve("/reset", HttpResponse::Text(std::string(100000, 'r')).ResetAfter(30000));
    server.Serve("/short", HttpResponse::Text(std::string(500, 's')).AnnounceLength(1000));
    server.Serve("/stall", HttpResponse::Text(std::string(5000, 't')).StallAfter(100));
    server.Serve("/empty", HttpResponse::Refuse());

    HttpSession session(kShort);
    // Returns how much of the body was read before the error.
    const auto readFails = [&](const std::string& path) {
        auto response = session.Open(server.Url(path), CachePolicy::Reload);
        EXPECT_TRUE(response) << path;
        size_t before = 0;
        if (response) {
            char block[1024];
            try {
                while (const size_t got = response->ReadBlock(block, sizeof block))
                    before += got;
                ADD_FAILURE() << path << " must end in a transfer error";
            } catch (const TransferError&) {
            }
        }
        return before;
    };
    // What arrived before the failure is delivered first, then the error.
    EXPECT_EQ(readFails("/reset"), 30000u);
    EXPECT_EQ(readFails("/short"), 500u);
    EXPECT_EQ(readFails("/stall"), 100u);

    // An empty reply throws while opening, before any response exists, and its message must not be
    // empty.
    try {
        session.Open(server.Url("/empty"), CachePolicy::Reload);
        ADD_FAILURE() << "an empty reply must be a transfer error";
    } catch (const TransferError& e) {
        EXPECT_STRNE(e.what(), "");
    }
    // RefusedPort supplies a local port where the connection is refused.
    const testing::RefusedPort closedPort;
    const std::string refused = "http://127.0.0.1:" + std::to_string(closedPort.Port()) + "/x";
    try {
        session.Open(refused, CachePolicy::Reload);
        ADD_FAILURE() << "a refused connection must be a transfer error";
    } catch (const TransferError& e) {
        // "onnect" matches curl's message whether it says "Connect" or "connect".
        EXPECT_NE(std::string(e.what()).find("onnect"), std::string::npos) << e.what();
    }
    // A head that never comes: the stall ends the opening, not a hang.
    server.Serve("/stall-head", HttpResponse::Silent());
    EXPECT_THROW(session.Open(server.Url("/stall-head"), CachePolicy::Reload), TransferError);
}

TEST(HttpTransfer, SendsTheApplicationNameAndNoCacheHeaders) {
    HttpServer server;
    server.Serve("/p", HttpResponse::Text("x"));
    HttpSession session(kNormal, "quorbel");
    ASSERT_TRUE(session.Open(server.Url("/p"), CachePolicy::Reload));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("User-Agent"), "quorbel");
    EXPECT_EQ(requests[0].Header("Cache-Control"), "");
    EXPECT_EQ(requests[0].Header("Pragma"), "");
    EXPECT_EQ(server.RequestCount("/p"), 1);
}

}  // namespace
}  // namespace quorbel
