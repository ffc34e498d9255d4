// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/comment_download.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "demo/http_server.h"
#include "net/http_transfer_rules.h"
#include "tests/support/recording_window.h"
#include "tests/support/temp_folder.h"
#include "text/encoding.h"

namespace quorbel {
namespace {

using demo::HttpResponse;
using demo::HttpServer;

// Sample comment document with LF line ends; a download of this body is expected to leave
// kCommentsCrLf on disk, with each LF saved as CR LF.
const std::string kComments = "<?xml version=\"1.0\"?>\n<i>\n<d p=\"1,1,25,1,1,0,a,1\">hi</d>\n</i>\n";
// The same bytes as kComments except that every LF is preceded by CR: the saved form of kComments.
const std::string kCommentsCrLf = "<?xml version=\"1.0\"?>\r\n<i>\r\n<d p=\"1,1,25,1,1,0,a,1\">hi</d>\r\n</i>\r\n";

// Short stall timeouts only where a stall is the case under test: on a loaded machine a healthy transfer can pause.
SiteConfig NormalTimeouts() {
    // Only the stall limit is set; every other SiteConfig field keeps its default value.
    SiteConfig site;
    site.stallTimeoutMs = 10000;
    return site;
}

// 300 ms lets the StallAfter answer in FourTransferErrorsShowOneBoxThenAbort fail quickly instead
// of waiting out the 10000 ms of NormalTimeouts.
SiteConfig ShortTimeouts() {
    SiteConfig site;
    site.stallTimeoutMs = 300;
    return site;
}

// A body large enough that a reset in its middle comes after part of it was written to the file.
std::string LargeComments() {
    // Each line carries its own index in the p attribute, so no two lines are alike and a doubled
    // or missing stretch of the body shows in the byte comparison.
    std::string body = "<i>\n";
    for (int i = 0; i < 20000; ++i)
        body += "<d p=\"" + std::to_string(i) + ",1,25,1,1,0,a,1\">comment</d>\n";
    return body + "</i>\n";
}

// The cases fix the mark rule: a body that starts with the full three-byte mark keeps the mark and
// loses everything up to its first <, so with no < at all only the mark is saved; a body shorter
// than the mark, or with a different third byte, is saved as it came, with its LF turned into CR
// LF.
TEST(DownloadCommentFile, SavesTheBodyInTextModeWithTheMarkRule) {
    struct Case {
        const char* name;
        std::string body;
        std::string saved;
    };
    const std::vector<Case> cases = {
        {"no mark: saved whole from its first byte", kComments, kCommentsCrLf},
        {"mark: what lies between it and the first < is dropped", "\xEF\xBB\xBF\r\n" + kComments,
         "\xEF\xBB\xBF" + kCommentsCrLf},
        {"mark directly before <", "\xEF\xBB\xBF<i/>", "\xEF\xBB\xBF<i/>"},
        {"mark without any <: only the mark", "\xEF\xBB\xBF garbage\n", "\xEF\xBB\xBF"},
        {"shorter than a mark", "\xEF\xBB", "\xEF\xBB"},
        {"almost a mark", "\xEF\xBB\xBE\n<i/>", "\xEF\xBB\xBE\r\n<i/>"},
        {"empty body", "", ""},
        {"an error page is saved like any body", "<html>500</html>", "<html>500</html>"},
    };
    // One server, window and folder serve every case; each case replaces the answer for
    // /comment.xml and writes to its own new file c1.xml, c2.xml and so on, because an existing
    // target is refused with AlreadyExists, as the last test shows.
    HttpServer server;
    testing::RecordingWindow window;
    testing::TempFolder folder;
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = folder.File("c" + std::to_string(++n) + ".xml");
        server.Serve("/comment.xml", HttpResponse::Text(c.body, "text/xml"));
        EXPECT_EQ(DownloadCommentFile(window, NormalTimeouts(), path, server.Url("/comment.xml?r=1")),
                  TransferResult::Ok)
            << c.name;
        // ReadFileBytes returns the raw file, so a dropped mark, a kept stretch before < or an
        // unconverted LF all show up here.
        EXPECT_EQ(testing::ReadFileBytes(path), c.saved) << c.name;
    }
    // None of the eight cases shows a message box, not even the one whose body is a 500 error
    // page.
    EXPECT_TRUE(window.Transcript().empty());
}

// Three failures in a row (a refused connection, a reset halfway through the body, a length
// announced 10 bytes longer than the body) are followed by a good answer on the fourth request, so
// a success within four attempts shows nothing.
TEST(DownloadCommentFile, ThreeTransferErrorsThenSuccessShowNoBox) {
    const std::string large = LargeComments();
    HttpServer server;
    server.ServeSequence("/c.xml",
                         {HttpResponse::Refuse(), HttpResponse::Text(large).ResetAfter(large.size() / 2),
                          HttpResponse::Text(large).AnnounceLength(large.size() + 10), HttpResponse::Text(large)});
    testing::RecordingWindow window;
    testing::TempFolder folder;
    const std::string path = folder.File("c.xml");
    EXPECT_EQ(DownloadCommentFile(window, NormalTimeouts(), path, server.Url("/c.xml")), TransferResult::Ok);
    // 4 = the three failed attempts plus the one that succeeds; a fifth request would mean a retry
    // after success.
    EXPECT_EQ(server.RequestCount("/c.xml"), 4);
    EXPECT_TRUE(window.Transcript().empty());
    // Fetched again whole after the reset in its middle: the file holds the body once, not a half and a whole.
    EXPECT_EQ(testing::ReadFileBytes(path), WithCrLf(large));
}

// Every one of the four attempts fails in a different way: reset after 10 bytes, refused, stalled
// after 20 bytes (cut off by the 300 ms limit), and a body shorter than its announced 500 bytes;
// after the fourth the download returns Aborted.
TEST(DownloadCommentFile, FourTransferErrorsShowOneBoxThenAbort) {
    HttpServer server;
    server.ServeSequence(
        "/c.xml", {HttpResponse::Text(kComments).ResetAfter(10), HttpResponse::Refuse(),
                   HttpResponse::Text(kComments).StallAfter(20), HttpResponse::Text(kComments).AnnounceLength(500)});
    testing::RecordingWindow window;
    testing::TempFolder folder;
    EXPECT_EQ(DownloadCommentFile(window, ShortTimeouts(), folder.File("c.xml"), server.Url("/c.xml")),
              TransferResult::Aborted);
    EXPECT_EQ(server.RequestCount("/c.xml"), 4);
    const auto transcript = window.Transcript();
    ASSERT_EQ(transcript.size(), 1u);
    // The single box is an OK message with no owner, titled kCommentCaption and followed by the
    // text of the error.
    const std::string prefix = std::string("message[OK,no owner] ") + kCommentCaption + ": ";
    // rfind(prefix, 0) returns 0 only when the text starts with prefix: a starts-with check.
    ASSERT_EQ(transcript[0].rfind(prefix, 0), 0u) << transcript[0];
    // The text is curl's message for the last error (a body shorter than its length).
    EXPECT_NE(transcript[0].find("transfer closed"), std::string::npos) << transcript[0];
}

// Outcomes settled without a body: a file or folder already at the target gives AlreadyExists, a
// path that cannot be created gives CannotCreate, and a redirect to ftp or a text that is no
// address gives Failed.
TEST(DownloadCommentFile, LocalOutcomesNeedNoTransferOrStopBeforeWriting) {
    HttpServer server;
    server.Serve("/c.xml", HttpResponse::Text(kComments));
    server.Serve("/to-ftp", HttpResponse::Redirect("ftp://127.0.0.1/c.xml"));
    testing::RecordingWindow window;
    testing::TempFolder folder;

    // The old file must keep "keep me" afterwards: AlreadyExists leaves it untouched.
    const std::string existing = folder.Write("old.xml", "keep me");
    std::filesystem::create_directory(folder.File("dir.xml"));
    EXPECT_EQ(DownloadCommentFile(window, NormalTimeouts(), existing, server.Url("/c.xml")),
              TransferResult::AlreadyExists);
    EXPECT_EQ(DownloadCommentFile(window, NormalTimeouts(), folder.File("dir.xml"), server.Url("/c.xml")),
              TransferResult::AlreadyExists);
    // Zero requests for both calls: the target is checked before any transfer starts.
    EXPECT_EQ(server.RequestCount("/c.xml"), 0);
    EXPECT_EQ(testing::ReadFileBytes(existing), "keep me");

    // The folder "missing" does not exist, so the file cannot be created in it.
    EXPECT_EQ(DownloadCommentFile(window, NormalTimeouts(), folder.File("missing/c.xml"), server.Url("/c.xml")),
              TransferResult::CannotCreate);
    // A name holding a control byte must give CannotCreate and leave no file of that name behind.
    EXPECT_EQ(DownloadCommentFile(window, NormalTimeouts(), folder.File("bad\x01name.xml"), server.Url("/c.xml")),
              TransferResult::CannotCreate);
    EXPECT_FALSE(std::filesystem::exists(folder.File("bad\x01name.xml")));

    EXPECT_EQ(DownloadCommentFile(window, NormalTimeouts(), folder.File("f.xml"), server.Url("/to-ftp")),
              TransferResult::Failed);
    EXPECT_EQ(DownloadCommentFile(window, NormalTimeouts(), folder.File("g.xml"), "not an address"),
              TransferResult::Failed);
    // Exactly one request for /to-ftp: a redirect to another scheme fails at once instead of being
    // retried like the transfer errors in the tests above.
    EXPECT_EQ(server.RequestCount("/to-ftp"), 1);
    // AlreadyExists, CannotCreate and Failed all return without a message box.
    EXPECT_TRUE(window.Transcript().empty());
}

}  // namespace
}  // namespace quorbel
