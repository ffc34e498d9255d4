// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/page_scan.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "demo/http_server.h"
#include "net/http_transfer_rules.h"
#include "tests/support/recording_window.h"

namespace quorbel {
namespace {

using demo::HttpResponse;
using demo::HttpServer;

// "主页" and "测试" in GBK, as the site sends them.
const std::string kHomeGbk = "\xD6\xF7\xD2\xB3";
// Both strings are raw GBK bytes; with no charset in the response the scan decodes as GBK, which
// turns kTestGbk into the part name "测试" expected below.
const std::string kTestGbk = "\xB2\xE2\xCA\xD4";

// The home link sits on the row's first line; any options follow on the next line, which is where
// the scan looks for part names, since options on the home-link line itself are not read.
std::string HomeRow(const std::string& options = "") {
    return "<tr><td><a href=\"/\">" + kHomeGbk + "</a></td>\n" + options + "</tr>\n";
}

// Title, row and player each go on lines of their own, so the cases can place markers on separate
// lines or split them across lines.
std::string Page(const std::string& title, const std::string& row, const std::string& player) {
    return "<html><head>\n" + title + "\n</head><body><table>\n" + row + "</table>\n" + player + "\n</body></html>\n";
}

const std::string kTitle = "<title>Clip</title>";
// The old player, whose identifier ends at &amp;, giving "123" with player kind 0.
const std::string kOldPlayer = "<embed src=\"/flvplayer/tivokplayer.swf?id=123&amp;x=1\" width=\"950\"></embed>";

SiteConfig Timeouts() {
    SiteConfig site;
    site.stallTimeoutMs = 10000;
    return site;
}

// The defaults describe the plain good scan of Page(kTitle, HomeRow(), kOldPlayer): Ok, id "123",
// title "Clip", no file address, player kind 0; each case overrides only the fields it changes.
// path is the address that option values are matched against.
struct Case {
    const char* name;
    std::string body;
    std::string path = "/v/av2_2.html";
    std::string contentType = "text/html";
    TransferResult result = TransferResult::Ok;
    std::string videoId = "123";
    std::string title = "Clip";
    std::string fileUrl = "";
    int playerKind = 0;
};

// Identifier cases: it runs from ?id= to the first &amp; found anywhere after it, even across the
// closing quote into another attribute, which gives 77" flashvars="a=1; without &amp; it ends at
// the closing quote; a ?id= placed before the first src is skipped; when no ?id= follows src, an
// id= inside flashvars gives the identifier.
TEST(ScanVideoPage, MarkerRules) {
    // Title lines are joined without separators after CR is dropped, so "A \r\nB\nC" gives "A BC",
    // and a closing marker split as "</ti\ntle>" is still found. An option names the part when its
    // value occurs in the address: '/v/av2_2.html' and 'av2' both occur in /v/av2_2.html, and ''
    // occurs in every address; the title then becomes "Clip - " followed by the option text.
    const std::vector<Case> cases = {
        {.name = "old player, identifier up to &amp;", .body = Page(kTitle, HomeRow(), kOldPlayer)},
        {.name = "new player, identifier up to the closing quote",
         .body = Page(kTitle, HomeRow(), "<embed src=\"/newflvplayer/player.swf?id=123\" x=\"1\"></embed>"),
         .playerKind = 1},
        {.name = "&amp; anywhere after ?id= ends the identifier",
         .body = Page(kTitle, HomeRow(), "<embed src=\"/a.swf?id=77\" flashvars=\"a=1&amp;b=2\"></embed>"),
         .videoId = "77\" flashvars=\"a=1",
         .playerKind = 1},
        {.name = "second form: flashvars id",
         .body = Page(kTitle, HomeRow(), "<embed src=\"/newflvplayer/player.swf\" flashvars=\"id=k9x\"></embed>"),
         .videoId = "k9x",
         .playerKind = 1},
        {.name = "?id= before the first src does not count",
         .body = Page(kTitle, HomeRow(),
                      "<embed data=\"?id=5\" src=\"/newflvplayer/player.swf\" flashvars=\"id=6\"></embed>"),
         .videoId = "6",
         .playerKind = 1},
        {.name = "file parameter: text before http:// and trailing spaces dropped",
         .body = Page(kTitle, HomeRow(),
                      "<embed src=\"/newflvplayer/player.swf\" flashvars=\"file=xyz http://host/a.flv  \" "
                      "flashvars=\"id=9\"></embed>"),
         .videoId = "9",
         .fileUrl = "http://host/a.flv",
         .playerKind = 1},
        {.name = "file parameter without http:// kept as it is",
         .body = Page(kTitle, HomeRow(),
                      "<embed src=\"/flvplayer/tivokplayer.swf?id=4\" flashvars=\"file=local.flv\"></embed>"),
         .videoId = "4",
         .fileUrl = "local.flv"},
        {.name = "player element over several lines",
         .body = Page(kTitle, HomeRow(), "<embed \r\nsrc=\"/flvplayer/tivokplayer.swf?id=8\"\r\n></embed>"),
         .videoId = "8"},
        {.name = "title over three lines, joined without separators",
         .body = Page("<title>A \r\nB\nC</title>", HomeRow(), kOldPlayer),
         .title = "A BC"},
        {.name = "closing markers cut in two by line ends",
         .body = Page("<title>A</ti\ntle>", HomeRow(), "<embed src=\"/flvplayer/tivokplayer.swf?id=123\"></em\nbed>"),
         .title = "A"},
        {.name = "title end before title start gives an empty title",
         .body = Page("</title><title>x", HomeRow(), kOldPlayer),
         .title = ""},
        {.name = "title decoded from GBK",
         .body = Page("<title>" + kTestGbk + "</title>", HomeRow(), kOldPlayer),
         .title = "测试"},
        {.name = "a charset of the response wins over GBK",
         .body = Page("<title>测试</title>", "<tr><a>主页</a></tr>\n", kOldPlayer),
         .contentType = "text/html; charset=utf-8",
         .title = "测试"},
        {.name = "bare CR inside a line disappears", .body = Page("<title>Cl\rip</title>", HomeRow(), kOldPlayer)},
        {.name = "the option whose value is in the address names the part",
         .body = Page(kTitle,
                      HomeRow("<select><option value='/v/av2_1.html'>one</option>"
                              "<option value='/v/av2_2.html'>" +
                              kTestGbk + "</option></select>\n"),
                      kOldPlayer),
         .title = "Clip - 测试"},
        {.name = "no option matches: the title stays",
         .body = Page(kTitle, HomeRow("<option value='/v/av9_1.html'>one</option>\n"), kOldPlayer)},
        {.name = "an empty option value always matches",
         .body = Page(kTitle, HomeRow("<option value=''>first</option>\n"), kOldPlayer),
         .title = "Clip - first"},
        {.name = "a matching option without </option> gives an empty part name",
         .body = Page(kTitle, HomeRow("<option value='av2'>cut off\n"), kOldPlayer),
         .title = "Clip - "},
        {.name = "options on the home-link line itself are not read",
         .body = Page(kTitle, "<tr><a>" + kHomeGbk + "</a><option value=''>x</option>\n</tr>\n", kOldPlayer)},
        {.name = "last line without LF is still read", .body = "<title>Clip</title>\n" + HomeRow() + kOldPlayer},
        {.name = "no home link",
         .body = Page(kTitle, "<tr><a>home</a></tr>\n", kOldPlayer),
         .result = TransferResult::Failed},
        {.name = "no title", .body = Page("", HomeRow(), kOldPlayer), .result = TransferResult::Failed},
        {.name = "page ends inside the player element",
         .body = kTitle + "\n" + HomeRow() + "<embed src=\"/flvplayer/tivokplayer.swf?id=1\">",
         .result = TransferResult::Failed},
        {.name = "no identifier in either form",
         .body = Page(kTitle, HomeRow(), "<embed src=\"/newflvplayer/player.swf\"></embed>"),
         .result = TransferResult::Failed},
    };
    HttpServer server;
    testing::RecordingWindow window;
    for (const Case& c : cases) {
        // Each case serves its body anew under its own content type; a charset given there is used
        // in place of GBK.
        server.Serve(c.path, HttpResponse::Text(c.body, c.contentType));
        VideoPageScan scan;
        const TransferResult result = ScanVideoPage(window, Timeouts(), server.Url(c.path), scan);
        EXPECT_EQ(result, c.result) << c.name;
        // The scan fields are compared only when both the result and the expectation are Ok; a
        // wrong result has already been reported above.
        if (result != TransferResult::Ok || c.result != TransferResult::Ok)
            continue;
        EXPECT_EQ(scan.videoId, c.videoId) << c.name;
        EXPECT_EQ(scan.title, c.title) << c.name;
        EXPECT_EQ(scan.fileUrl, c.fileUrl) << c.name;
        EXPECT_EQ(scan.playerKind, c.playerKind) << c.name;
    }
    // None of the cases, including the Failed ones, shows a message box.
    EXPECT_TRUE(window.Requests("message").empty());
}

// Three refusals followed by the page: the fourth attempt succeeds, so the result is Ok with no
// box. /down refuses every time: four requests, then Aborted and one box titled kPageScanCaption.
TEST(ScanVideoPage, RetriesOpeningThenGivesUpWithItsCaption) {
    HttpServer server;
    const std::string page = Page(kTitle, HomeRow(), kOldPlayer);
    server.ServeSequence(
        "/flaky", {HttpResponse::Refuse(), HttpResponse::Refuse(), HttpResponse::Refuse(), HttpResponse::Text(page)});
    server.Serve("/down", HttpResponse::Refuse());
    testing::RecordingWindow window;
    VideoPageScan scan;

    EXPECT_EQ(ScanVideoPage(window, Timeouts(), server.Url("/flaky"), scan), TransferResult::Ok);
    EXPECT_EQ(scan.videoId, "123");
    EXPECT_TRUE(window.Requests("message").empty());

    EXPECT_EQ(ScanVideoPage(window, Timeouts(), server.Url("/down"), scan), TransferResult::Aborted);
    EXPECT_EQ(server.RequestCount("/down"), 4);
    const auto boxes = window.Requests("message");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind(std::string("message[OK,no owner] ") + kPageScanCaption + ": ", 0), 0u) << boxes[0];
}

// A page cut off midway is read again from its start under the same rule as its opening; what the cut attempt
// read never passes for the page.
TEST(ScanVideoPage, RetriesAPageCutOffMidway) {
    HttpServer server;
    const std::string page = Page(kTitle, HomeRow(), kOldPlayer);
    const std::string other = Page("<title>Other</title>", HomeRow(), kOldPlayer);
    // The first answer breaks off halfway through a page titled "Other". The second holds the
    // whole page and breaks off 100 bytes into the 200000 bytes of filler after it, so the third
    // answer is never requested.
    server.ServeSequence("/cut", {HttpResponse::Text(other).ResetAfter(other.size() / 2),
                                  HttpResponse::Text(page + std::string(200000, 'x')).ResetAfter(page.size() + 100),
                                  HttpResponse::Text(page)});
    // The title arrives, but the reset at byte 100000 comes before any player, so all four
    // attempts fail.
    server.Serve("/reset", HttpResponse::Text(kTitle + "\n" + std::string(200000, 'x')).ResetAfter(100000));
    testing::RecordingWindow window;
    VideoPageScan scan;

    // The second answer has the whole player before its cut: the scan stops reading there.
    EXPECT_EQ(ScanVideoPage(window, Timeouts(), server.Url("/cut"), scan), TransferResult::Ok);
    // "Clip", not "Other": nothing read by the first, cut attempt remains in the scan.
    EXPECT_EQ(scan.title, "Clip");
    EXPECT_EQ(server.RequestCount("/cut"), 2);
    EXPECT_TRUE(window.Requests("message").empty());

    EXPECT_EQ(ScanVideoPage(window, Timeouts(), server.Url("/reset"), scan), TransferResult::Aborted);
    EXPECT_EQ(server.RequestCount("/reset"), 4);
    // The scan object reused from /cut ends with no player kind and an empty title, even though
    // each attempt read the title line, so neither the earlier result nor the cut attempts'
    // partial data stays in it.
    EXPECT_FALSE(scan.playerKindFound);
    EXPECT_EQ(scan.title, "");
    const auto boxes = window.Requests("message");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind(std::string("message[OK,no owner] ") + kPageScanCaption + ": ", 0), 0u) << boxes[0];
}

// Lines handed over one by one, as the server's lines arrive.
PageLineSource Lines(const std::vector<std::string>& lines) {
    // The position is kept in a shared_ptr so that copies of the returned lambda share one
    // position. The vector is captured by reference and must outlive the source.
    auto next = std::make_shared<size_t>(0);
    return [&lines, next](std::string& line) {
        if (*next == lines.size())
            return false;
        line = lines[(*next)++];
        return true;
    };
}

// 400000 lines after an unclosed <title> or <embed must give Failed, with the title empty or
// "Clip" according to which one was left open. Then a closed title spanning 200000 lines must be
// kept whole.
TEST(ScanPageLines, ManyShortLinesInsideAnUnclosedElementCostTheirLengthOnce) {
    // A hostile page that opens the title or the player and never closes it: each new line must not search the
    // whole text gathered so far again (400 000 lines took minutes that way).
    for (const std::vector<std::string>& opening :
         {std::vector<std::string>{"<title>"}, std::vector<std::string>{kTitle, HomeRow(), "<embed "}}) {
        std::vector<std::string> lines = opening;
        lines.resize(400000, "abcd");
        VideoPageScan scan;
        EXPECT_EQ(ScanPageLines(Lines(lines), "", "http://h/v/av1/", scan), TransferResult::Failed) << opening.back();
        EXPECT_EQ(scan.title, opening.size() == 1 ? "" : "Clip");
    }
    std::vector<std::string> lines(200000, "abcd");
    lines.insert(lines.begin(), "<title>");
    lines.push_back("</title>");
    // The home-link line holds the same bytes as kHomeGbk, matching the "GBK" passed to the scan
    // below.
    for (const std::string& line : {std::string("<tr><a>\xD6\xF7\xD2\xB3</a>"), std::string("</tr>"), kOldPlayer}) {
        lines.push_back(line);
    }
    VideoPageScan scan;
    ASSERT_EQ(ScanPageLines(Lines(lines), "GBK", "http://h/v/av1/", scan), TransferResult::Ok);
    // 200000 lines of "abcd" joined without separators give 800000 characters.
    EXPECT_EQ(scan.title.size(), 200000u * 4);
    EXPECT_EQ(scan.videoId, "123");
}

// An ftp address cannot be scanned: Failed at once, with no retry and no box.
TEST(ScanVideoPage, AddressesItCannotServeFailWithoutRetry) {
    testing::RecordingWindow window;
    VideoPageScan scan;
    EXPECT_EQ(ScanVideoPage(window, Timeouts(), "ftp://127.0.0.1/v/1.html", scan), TransferResult::Failed);
    EXPECT_TRUE(window.Transcript().empty());
}

}  // namespace
}  // namespace quorbel
