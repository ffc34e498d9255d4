// SPDX-License-Identifier: GPL-3.0-or-later
// Every transfer of a task against a server that fails in each way a real one does. Each operation must end in its
// result within its timeouts, show the retry box once when it gives up, and leave no comment file or video behind
// unless it saved one whole.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/session.h"
#include "app/video_download.h"
#include "demo/http_server.h"
#include "net/comment_download.h"
#include "net/http_transfer.h"
#include "net/page_scan.h"
#include "net/play_info.h"
#include "tests/support/flv_test_files.h"
#include "tests/support/recording_window.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace quorbel {
namespace {

using demo::HttpResponse;
using demo::HttpServer;
using testing::RecordingWindow;
using testing::TempFolder;

constexpr long kStallMs = 300;

SiteConfig Timeouts(long stallMs) {
    SiteConfig site;
    site.connectTimeoutMs = 1000;
    site.stallTimeoutMs = stallMs;
    site.segmentStallTimeoutMs = stallMs;
    return site;
}

const std::string kPage =
    "<html><head>\n<title>Clip</title>\n</head><body><table>\n<tr><td><a href=\"/\">\xD6\xF7\xD2\xB3</a></td>\n</tr>\n"
    "</table>\n<embed src=\"/flvplayer/tivokplayer.swf?id=123&amp;x=1\" width=\"950\"></embed>\n</body></html>\n";
const std::string kPlayInfo =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<video><durl><url><![CDATA[http://h/1.flv]]></url></durl></video>\n";
const std::string kComments =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><i><d p=\"1,1,25,16777215,0,0,a,1\">hello</d></i>\n";

// What an operation ended in: its TransferResult's name, or "TransferError" when a transfer error reached the caller
// (none should: every operation takes its own under the retry rule).
std::string Outcome(const std::function<TransferResult()>& operation) {
    try {
        switch (operation()) {
            case TransferResult::Ok:
                return "Ok";
            case TransferResult::AlreadyExists:
                return "AlreadyExists";
            case TransferResult::CannotCreate:
                return "CannotCreate";
            case TransferResult::Aborted:
                return "Aborted";
            case TransferResult::Failed:
                return "Failed";
        }
    } catch (const TransferError&) {
        return "TransferError";
    }
    return "?";
}

struct Fault {
    const char* name;
    // The response to every request for the page, the play-info document, the comment file and the segment, given
    // each body.
    std::function<HttpResponse(const std::string& body)> respond;
    const char* page;
    const char* playInfo;  // the fetch, then the reading of what it stored ("Ok/Failed")
    const char* comments;
    const char* video;  // one segment, fetched and joined into the video file
    long stallMs = kStallMs;
};

HttpResponse Body(const std::string& body) {
    return HttpResponse::Text(body, "text/html");
}

// Pages get two long lines before the title, XML documents one inside their last element, after the addresses.
// The play-info document's line is shorter: its reader hands libxml2 one byte at a time so that a parse error
// keeps the addresses before it, at some microseconds a byte, and play-info documents are small.
std::string WithLongLines(const std::string& body, const std::string& line) {
    if (body.rfind("<?xml", 0) != 0)
        return line + "\n" + line + "\n" + body;
    const bool playInfo = body.find("<video>") != std::string::npos;
    const size_t lastClose = body.rfind("</");
    return body.substr(0, lastClose) + "<long>\n" + (playInfo ? line.substr(0, 64 * 1024) : line) + "\n</long>" +
           body.substr(lastClose);
}

TEST(TransferFaults, EachOperationEndsInItsResultWithinItsTimeouts) {
    const std::string longLine(10 * 1024 * 1024, 'x');
    const std::vector<Fault> faults = {
        {"refused connection", [](const std::string&) { return HttpResponse::Refuse(); }, "Aborted", "Aborted",
         "Aborted", "Aborted"},
        {"reset after 0 bytes", [](const std::string& b) { return Body(b).ResetAfter(0); }, "Aborted", "Aborted",
         "Aborted", "Aborted"},
        {"reset after 1 byte", [](const std::string& b) { return Body(b).ResetAfter(1); }, "Aborted", "Aborted",
         "Aborted", "Aborted"},
        {"reset after N bytes", [](const std::string& b) { return Body(b).ResetAfter(b.size() / 2); }, "Aborted",
         "Aborted", "Aborted", "Aborted"},
        {"stall longer than the timeout", [](const std::string& b) { return Body(b).StallAfter(b.size() / 2); },
         "Aborted", "Aborted", "Aborted", "Aborted"},
        {"silent server: no head within the timeout", [](const std::string&) { return HttpResponse::Silent(); },
         "Aborted", "Aborted", "Aborted", "Aborted"},
        // The page scan stops reading once it has the player, before the missing bytes would be noticed.
        {"Content-Length larger than the body",
         [](const std::string& b) { return Body(b).AnnounceLength(b.size() + 100); }, "Ok", "Aborted", "Aborted",
         "Aborted"},
        // The body ends where its length says, and the rest is never read: the page and the document lose their
        // closing tags, the comment file is saved as long as announced, the segment loses part of its last tag and
        // so is no whole FLV.
        {"Content-Length smaller than the body",
         [](const std::string& b) { return Body(b).AnnounceLength(b.size() - 16); }, "Ok", "Ok/Ok", "Ok", "Failed"},
        // An error page is a page without the markers and a document without addresses; a file download takes it
        // as a transfer that broke, so no error page is saved as the comment file or the video.
        {"404 with a body", [](const std::string&) { return HttpResponse::Status(404, "<html>not found</html>"); },
         "Failed", "Ok/Failed", "Aborted", "Aborted"},
        {"500 with a body", [](const std::string&) { return HttpResponse::Status(500, "<html>broken</html>"); },
         "Failed", "Ok/Failed", "Aborted", "Aborted"},
        {"redirect to a scheme other than http",
         [](const std::string&) { return HttpResponse::Redirect("ftp://127.0.0.1/x"); }, "Failed", "Failed", "Failed",
         "Failed"},
        {"redirect to a local file",
         [](const std::string&) { return HttpResponse::Redirect("file:///etc/passwd", 301); }, "Failed", "Failed",
         "Failed", "Failed"},
        // An empty comment file is what the server called the file; an empty segment is no video.
        {"body of 0 bytes", [](const std::string&) { return Body(""); }, "Failed", "Ok/Failed", "Ok", "Aborted"},
        // Sending 20 MB on a busy machine may take longer than a stall timeout of a test. A page line over 1 MiB ends
        // the page's transfer. The segment with two lines of text before it is no video at all.
        {"lines 10 MB long", [&](const std::string& b) { return Body(WithLongLines(b, longLine)); }, "Aborted", "Ok/Ok",
         "Ok", "Failed", 10000},
    };

    const std::string segment = testing::FlvFile({{9, 0, std::string(3000, 'v')}, {9, 40, std::string(3000, 'w')}});
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        HttpServer server;
        server.Serve("/v/av1/", fault.respond(kPage));
        server.Serve("/v_play.php", fault.respond(kPlayInfo));
        server.Serve("/comment_on.xml", fault.respond(kComments));
        server.Serve("/segment.flv", fault.respond(segment));
        TempFolder folder;
        testing::ScopedEnv temp("TEMP", folder.Path());  // where segments go
        RecordingWindow window;
        Session state(window, folder.Path(), Timeouts(fault.stallMs));
        const auto started = std::chrono::steady_clock::now();

        VideoPageScan scan;
        EXPECT_EQ(Outcome([&] { return ScanVideoPage(window, state.site, server.Url("/v/av1/"), scan); }), fault.page);

        const std::string playInfoFile = folder.File("tivokflvtmp.xml");
        std::string playInfo =
            Outcome([&] { return FetchPlayInfo(window, state.site, playInfoFile, server.Url("/v_play.php")); });
        if (playInfo == "Ok") {
            std::vector<std::string> segments;
            playInfo += "/" + Outcome([&] { return ReadPlayInfo(playInfoFile, segments); });
        }
        EXPECT_EQ(playInfo, fault.playInfo);

        // Only a file saved whole (as whole as the server called it) stays under its final name.
        const std::string commentFile = folder.File("name.xml");
        const std::string comments = Outcome(
            [&] { return DownloadCommentFile(window, state.site, commentFile, server.Url("/comment_on.xml")); });
        EXPECT_EQ(comments, fault.comments);
        EXPECT_EQ(std::filesystem::exists(commentFile), comments == "Ok");

        const std::string videoFile = folder.File("name.flv");
        const std::string video =
            Outcome([&] { return DownloadVideo(StepContextOf(state), videoFile, 0, {server.Url("/segment.flv")}); });
        EXPECT_EQ(video, fault.video);
        EXPECT_EQ(std::filesystem::exists(videoFile), video == "Ok");

        // Every give-up showed its box once; nothing else asked the user anything.
        int aborted = 0;
        for (const char* outcome : {fault.page, fault.playInfo, fault.comments, fault.video}) {
            aborted += std::string(outcome) == "Aborted";
        }
        EXPECT_EQ(static_cast<int>(window.Requests("message").size()), aborted);

        // Four operations of at most four attempts, each bounded by the connect or stall timeout. The margin is for
        // a loaded machine and a sanitizer's build reading 20 MB lines byte by byte; a hang would take forever.
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_LT(took, std::chrono::seconds(180));
        std::printf("%-42s page %-13s play-info %-13s comments %-7s video %-7s %lld ms\n", fault.name, fault.page,
                    fault.playInfo, fault.comments, fault.video,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    }
}

}  // namespace
}  // namespace quorbel
