// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/play_info.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "demo/http_server.h"
#include "net/http_transfer_rules.h"
#include "tests/support/recording_window.h"
#include "tests/support/temp_folder.h"

namespace quorbel {
namespace {

using demo::HttpResponse;
using demo::HttpServer;

// One segment: order 1 and the address inside a CDATA section within url, the form that
// ReadPlayInfo takes.
std::string Durl(const std::string& url) {
    return "<durl><order>1</order><url><![CDATA[" + url + "]]></url></durl>";
}

std::vector<std::string> LongUrls(int count) {
    std::vector<std::string> urls;
    for (int i = 0; i < count; ++i)
        urls.push_back("http://host/segment-" + std::to_string(i) + ".flv");
    return urls;
}

// Each segment is followed by CR CR LF, the line end FetchPlayInfo stores, so long documents look
// like stored ones.
std::string LongList(int count) {
    std::string list;
    for (const std::string& url : LongUrls(count))
        list += Durl(url) + "\r\r\n";
    return list;
}

// An address is taken only from CDATA within url within durl within video, matched by local name
// and case-sensitively; the result is Ok exactly when at least one address was taken. Addresses
// read before a parse error are kept, and an address counts once its CDATA section is closed, even
// if the document stops right after it. <url/> sets a flag that nothing clears, so the CDATA
// placed directly in durl is still taken.
TEST(ReadPlayInfo, TakesCdataInsideUrlInsideDurlInsideVideo) {
    struct Case {
        const char* name;
        std::string document;
        TransferResult result;
        std::vector<std::string> urls;
    };
    // The declaration line ends in CR CR LF, as stored documents do.
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\r\n";
    const std::vector<Case> cases = {
        {"three segments in document order",
         head + "<video><result>suc</result>" + Durl("http://h/1.flv") + Durl("http://h/2.flv") +
             Durl("http://h/3.flv") + "</video>",
         TransferResult::Ok,
         {"http://h/1.flv", "http://h/2.flv", "http://h/3.flv"}},
        {"lines ending CR CR LF are white space",
         head + "<video>\r\r\n<durl>\r\r\n<url><![CDATA[http://h/1.flv]]></url>\r\r\n</durl>\r\r\n</video>\r\r\n",
         TransferResult::Ok,
         {"http://h/1.flv"}},
        {"plain text addresses are not taken",
         head + "<video><durl><url>http://h/1.flv</url></durl></video>",
         TransferResult::Failed,
         {}},
        {"CDATA in url outside durl is ignored",
         head + "<video><url><![CDATA[http://h/0.flv]]></url>" + Durl("http://h/1.flv") + "</video>",
         TransferResult::Ok,
         {"http://h/1.flv"}},
        {"outside video nothing counts",
         head + "<other>" + Durl("http://h/1.flv") + "</other>",
         TransferResult::Failed,
         {}},
        {"local names: prefixes are ignored",
         head + "<v:video xmlns:v=\"urn:x\"><v:durl><v:url><![CDATA[http://h/p.flv]]></v:url></v:durl></v:video>",
         TransferResult::Ok,
         {"http://h/p.flv"}},
        {"names are case-sensitive",
         head + "<Video>" + Durl("http://h/1.flv") + "</Video>",
         TransferResult::Failed,
         {}},
        {"an empty url element sets its flag and nothing clears it",
         head + "<video><durl><url/><![CDATA[http://h/e.flv]]></durl></video>",
         TransferResult::Ok,
         {"http://h/e.flv"}},
        {"a document type declaration ends the read",
         head + "<!DOCTYPE video [<!ENTITY a \"b\">]><video>" + Durl("http://h/1.flv") + "</video>",
         TransferResult::Failed,
         {}},
        {"addresses before a parse error are kept",
         head + "<video>" + Durl("http://h/1.flv") + Durl("http://h/2.flv") + "<durl><url><![CDATA[http://h/3",
         TransferResult::Ok,
         {"http://h/1.flv", "http://h/2.flv"}},
        {"addresses before broken markup are kept",
         head + "<video>" + Durl("http://h/1.flv") + Durl("http://h/2.flv") + "<durl></video>",
         TransferResult::Ok,
         {"http://h/1.flv", "http://h/2.flv"}},
        {"a parse error far into a long document",
         head + "<video><!--" + std::string(3000, 'c') + " -->" + LongList(40) + "<durl></video>" +
             std::string(3000, ' '),
         TransferResult::Ok, LongUrls(40)},
        {"a long document that breaks off", head + "<video>" + LongList(40) + "<durl><url><![CDATA[http://x",
         TransferResult::Ok, LongUrls(40)},
        {"a document cut right after a section keeps its address",
         head + "<video>" + Durl("http://h/1.flv") + "<durl><url><![CDATA[http://h/2.flv]]>",
         TransferResult::Ok,
         {"http://h/1.flv", "http://h/2.flv"}},
        {"a long address comes whole",
         head + "<video>" + Durl(std::string(5000, 'a')) + "</video>",
         TransferResult::Ok,
         {std::string(5000, 'a')}},
        {"a long address cut off is not taken",
         head + "<video><durl><url><![CDATA[" + std::string(5000, 'a'),
         TransferResult::Failed,
         {}},
        {"an address across the boundary of two reads",
         head + "<video><!--" + std::string(65500, 'c') + "-->" + Durl("http://h/" + std::string(100, 'b')) +
             "</video>",
         TransferResult::Ok,
         {"http://h/" + std::string(100, 'b')}},
        {"not XML at all", "<html>404 not found", TransferResult::Failed, {}},
        {"empty file", "", TransferResult::Failed, {}},
    };
    testing::TempFolder folder;
    for (const Case& c : cases) {
        const std::string path = folder.Write("play.xml", c.document);
        std::vector<std::string> urls;
        EXPECT_EQ(ReadPlayInfo(path, urls), c.result) << c.name;
        // The list is compared whole, so order and count both matter.
        EXPECT_EQ(urls, c.urls) << c.name;
    }
    std::vector<std::string> urls;
    // A missing file gives Failed and no addresses, like an empty one.
    EXPECT_EQ(ReadPlayInfo(folder.File("missing.xml"), urls), TransferResult::Failed);
}

// The DOCTYPE points at a local file that holds an address, and the CDATA holds &x;. The read must
// fail with no addresses, so neither that file's text nor an expanded entity appears; it fails
// because a document type declaration ends the read.
TEST(ReadPlayInfo, DoesNotExpandEntitiesOrLoadExternalDefinitions) {
    testing::TempFolder folder;
    const std::string secret = folder.Write("secret.txt", "http://evil/x.flv");
    const std::string path = folder.Write("play.xml", "<!DOCTYPE video SYSTEM \"file://" + secret +
                                                          "\"><video><durl><url><![CDATA[&x;]]></url></durl></video>");
    std::vector<std::string> urls;
    EXPECT_EQ(ReadPlayInfo(path, urls), TransferResult::Failed);
    EXPECT_TRUE(urls.empty());
}

// With QUORBEL_TRACE unset, a successful read must write nothing to stdout; the test skips when
// the variable is set.
TEST(ReadPlayInfo, TracesNodesOnlyWhenAsked) {
    if (getenv("QUORBEL_TRACE") != nullptr)
        GTEST_SKIP() << "QUORBEL_TRACE is set";
    testing::TempFolder folder;
    const std::string path = folder.Write("play.xml", "<video>" + Durl("http://h/1.flv") + "</video>");
    std::vector<std::string> urls;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ReadPlayInfo(path, urls), TransferResult::Ok);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// The body mixes CR LF, LF and a last line without LF; each line is stored ending in CR CR LF, the
// last one included.
TEST(FetchPlayInfo, StoresEachLineEndingCrCrLf) {
    HttpServer server;
    server.Serve("/v_play.php", HttpResponse::Text("<video>\r\n<durl>\n<url>x</url></durl>\n</video>", "text/xml"));
    testing::TempFolder folder;
    testing::RecordingWindow window;
    const std::string path = folder.File("tivokdynamictemp.xml");
    folder.Write("tivokdynamictemp.xml", std::string(5000, 'o'));  // truncated, not appended to
    // A default SiteConfig is enough here, since nothing in this answer stalls.
    EXPECT_EQ(FetchPlayInfo(window, SiteConfig(), path, server.Url("/v_play.php?vid=1")), TransferResult::Ok);
    EXPECT_EQ(testing::ReadFileBytes(path), "<video>\r\r\n<durl>\r\r\n<url>x</url></durl>\r\r\n</video>\r\r\n");
}

// The four refusals use up every attempt, so "late" would only be served on a fifth request, which
// never comes; the result is Aborted with one box carrying kPlayInfoCaption.
TEST(FetchPlayInfo, FailuresAndRetries) {
    HttpServer server;
    server.ServeSequence("/v_play.php", {HttpResponse::Refuse(), HttpResponse::Refuse(), HttpResponse::Refuse(),
                                         HttpResponse::Refuse(), HttpResponse::Text("late")});
    testing::TempFolder folder;
    testing::RecordingWindow window;
    const std::string path = folder.File("p.xml");

    EXPECT_EQ(FetchPlayInfo(window, SiteConfig(), path, server.Url("/v_play.php?vid=1")), TransferResult::Aborted);
    ASSERT_EQ(window.Requests("message").size(), 1u);
    EXPECT_NE(window.Requests("message")[0].find(kPlayInfoCaption), std::string::npos);

    // A document cut off midway is fetched anew; one that is always cut leaves no file behind.
    const std::string document = "<video>\n" + std::string(100000, 'x') + "\n</video>\n";
    server.ServeSequence("/cut.php", {HttpResponse::Text(document, "text/xml").ResetAfter(60000),
                                      HttpResponse::Text(document, "text/xml")});
    EXPECT_EQ(FetchPlayInfo(window, SiteConfig(), path, server.Url("/cut.php")), TransferResult::Ok);
    EXPECT_EQ(server.RequestCount("/cut.php"), 2);
    // The document has three LF line ends, and each one is stored as CR CR LF, adding 2 bytes
    // apiece: 3 * 2 = 6 more than the body. Two requests: the cut one, then the whole one.
    EXPECT_EQ(testing::ReadFileBytes(path).size(), document.size() + 3 * 2);
    // Still one box: a retry that succeeds shows nothing.
    EXPECT_EQ(window.Requests("message").size(), 1u);
    // Now every answer is cut at 60000 bytes.
    server.Serve("/cut.php", HttpResponse::Text(document, "text/xml").ResetAfter(60000));
    EXPECT_EQ(FetchPlayInfo(window, SiteConfig(), path, server.Url("/cut.php")), TransferResult::Aborted);
    // 6 = the 2 earlier requests plus 4 attempts that all fail.
    EXPECT_EQ(server.RequestCount("/cut.php"), 6);
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_EQ(window.Requests("message").size(), 2u);
    EXPECT_NE(window.Requests("message")[1].find(kPlayInfoCaption), std::string::npos);

    // A non-http address and a file in a folder that does not exist both give Failed rather than
    // Aborted.
    EXPECT_EQ(FetchPlayInfo(window, SiteConfig(), path, "ftp://127.0.0.1/v_play.php"), TransferResult::Failed);
    EXPECT_EQ(FetchPlayInfo(window, SiteConfig(), folder.File("no/such/folder.xml"), server.Url("/v_play.php")),
              TransferResult::Failed);
}

}  // namespace
}  // namespace quorbel
