// SPDX-License-Identifier: GPL-3.0-or-later
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "app/session.h"
#include "app/task_download.h"
#include "app/video_page.h"
#include "demo/demo_content.h"
#include "demo/demo_media.h"
#include "net/http_transfer.h"
#include "tests/support/flv_test_files.h"
#include "tests/support/recording_window.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "text/encoding.h"

namespace quorbel {
namespace {

using testing::ReadFileBytes;

// The whole body at the address.
std::string Fetch(const std::string& url) {
    // Each call opens its own session with default timeouts and the Reload policy. The body is
    // read in 4096-byte blocks until ReadBlock returns zero, which is taken as the end.
    HttpSession session(TransferTimeouts{});
    std::unique_ptr<HttpResponse> response = session.Open(url, CachePolicy::Reload);
    std::string body;
    char block[4096];
    while (const size_t n = response->ReadBlock(block, sizeof block)) {
        body.append(block, n);
    }
    return body;
}

// The demo site on an ephemeral port with its built-in segments, and a window state pointed at it.
class DemoSiteTest : public ::testing::Test {
  protected:
    // Three synthetic segments of 20 each (SyntheticFlv(20, i)) become the site's built-in
    // segments. SetUp runs after the members are built, so the site's pages are installed only
    // after state_ already holds the server's host and port.
    void SetUp() override {
        std::vector<std::string> segments;
        for (int i = 0; i < 3; ++i) {
            segments.push_back(demo::SyntheticFlv(20, i));
        }
        demo::InstallDemoSite(server_, segments);
        // Downloads in these tests land in save_, so the saved files can be read back from there.
        state_.settings.Update([this](AppSettings& settings) { settings.defaultSaveFolder = save_.Path(); });
    }
    // Play-info requests go to this test server's host:port. The browser cache root is a path
    // inside temp_, so nothing outside the test's folders is read.
    SiteConfig Site() const {
        SiteConfig site;
        site.playInfoHost = server_.HostAndPort();
        site.browserCacheRoot = temp_.File("no cache");
        return site;
    }

    // Members are built in declaration order, and state_ must come last: its Site() call reads
    // server_ and temp_. tempEnv_ points TEMP at temp_ for the fixture's lifetime.
    testing::TempFolder temp_, save_;
    testing::ScopedEnv tempEnv_{"TEMP", temp_.Path()};
    demo::HttpServer server_;
    testing::RecordingWindow window_;
    Session state_{window_, save_.Path(), Site()};
};

// For each demo page, ResolveVideoPage must yield the page's title, player kind, one part URL per
// segment in order, and a comment URL.
TEST_F(DemoSiteTest, EveryPageResolves) {
    for (const demo::DemoPage& page : demo::DemoPages()) {
        SCOPED_TRACE(page.path);
        TaskRecord task;
        // The play-info request count is taken before each page, so the difference below counts
        // only that page's requests.
        const int playInfoRequests = server_.RequestCount("/v_play.php");
        ASSERT_TRUE(ResolveVideoPage(server_.Url(page.path), server_.HostAndPort(), StepContextOf(state_), task).Ok());
        EXPECT_EQ(task.saveName, page.title);
        EXPECT_EQ(task.playerKind, page.playerKind);
        ASSERT_EQ(task.partUrls.size(), static_cast<size_t>(page.segmentCount));
        for (int i = 0; i < page.segmentCount; ++i) {
            EXPECT_EQ(task.partUrls[i], server_.Url("/flv/" + page.videoId + "/" + std::to_string(i) + ".flv"));
        }
        // A page with a names file resolves without asking /v_play.php. Every other page asks it
        // exactly once.
        EXPECT_EQ(server_.RequestCount("/v_play.php") - playInfoRequests, page.namesFile ? 0 : 1);
        const std::string folder = page.playerKind == 1 ? "/newflvplayer" : "/flvplayer";
        EXPECT_EQ(task.commentUrl, "http://" + server_.HostAndPort() + folder + "/xmldata/" + page.videoId +
                                       "/comment_on.xml" + (page.playerKind == 1 ? "?r=1" : "?a=1"));
    }
    // The pages are sent in GBK, which the page scan decoded.
    const std::string raw = Fetch(server_.Url("/v/av1001/"));
    // The raw bytes must fail UTF-8 validation, which shows the page is not sent as UTF-8. The
    // same bytes must decode to the expected Chinese title.
    EXPECT_FALSE(IsValidUtf8(raw));
    EXPECT_NE(DecodeToUtf8(raw).find("<title>星空下的约定 第一话 - Tivok演示站</title>"), std::string::npos);
}

TEST_F(DemoSiteTest, IndexLinksEveryPageWithAbsoluteAddresses) {
    const std::string scratch = Fetch(server_.Url("/"));
    std::set<std::string> linked;
    const std::regex link("href=\"([^\"]+)\"");
    for (std::sregex_iterator it(scratch.begin(), scratch.end(), link), end; it != end; ++it) {
        linked.insert((*it)[1]);
    }
    for (const demo::DemoPage& page : demo::DemoPages()) {
        EXPECT_TRUE(linked.count(server_.Url(page.path))) << page.path;
    }
    // Off the default port, the page says what to type in the settings.
    EXPECT_NE(scratch.find("“视频信息地址”都填成 <code>" + server_.HostAndPort() + "</code>"), std::string::npos)
        << scratch;
}

// For both comment kinds, the stress video's XML must be identical on a second call. It must hold
// 300 to 500 comments, cover each expected mode and font size at least once, and contain both an
// escaped "<b>" and a message split over two lines.
TEST_F(DemoSiteTest, CommentsHoldEveryKindAndStayTheSame) {
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        const std::string xml = demo::DemoComments(demo::kStressVideoId, kind);
        EXPECT_EQ(xml, demo::DemoComments(demo::kStressVideoId, kind));
        std::map<std::string, int> modes, sizes;
        int count = 0;
        // The pattern captures the font size and the mode, both possibly negative. The colour must
        // be digits but is not captured.
        const std::regex comment("fontsize=\"(-?\\d+)\" color=\"\\d+\" mode=\"(-?\\d+)\"");
        for (std::sregex_iterator it(xml.begin(), xml.end(), comment), end; it != end; ++it) {
            ++count;
            ++sizes[(*it)[1]];
            ++modes[(*it)[2]];
        }
        EXPECT_GE(count, 300);
        EXPECT_LE(count, 500);
        // Kind 1 must show modes -1, 0, 1, 4, 5 and 7, and kind 0 must show -1, 0, 1, 2, 3 and 4.
        // Other modes may also appear.
        const std::vector<std::string> expectedModes = kind == 1
                                                           ? std::vector<std::string>{"-1", "0", "1", "4", "5", "7"}
                                                           : std::vector<std::string>{"-1", "0", "1", "2", "3", "4"};
        for (const std::string& mode : expectedModes) {
            EXPECT_GT(modes[mode], 0) << "mode " << mode;
        }
        // The font sizes differ by kind: kind 1 uses 37, 25, 15 and 20, and kind 0 uses 35, 24, 14
        // and 20.
        for (const std::string& size : kind == 1 ? std::vector<std::string>{"37", "25", "15", "20"}
                                                 : std::vector<std::string>{"35", "24", "14", "20"}) {
            EXPECT_GT(sizes[size], 0) << "size " << size;
        }
        EXPECT_NE(xml.find("&lt;b&gt;"), std::string::npos);
        EXPECT_NE(xml.find("第一行\n第二行"), std::string::npos);
    }
}

// Every page's comments but the stress page's come as on a real video: a few a second over the whole video, two
// bursts on the sample's clip, mostly scrolling lines of the middle size, none blank, none of the kinds that stay on
// screen for the whole video or are not shown.
TEST_F(DemoSiteTest, CommentsComeAtARealPaceOverTheVideo) {
    // The stress page is skipped because it is checked separately above.
    for (const demo::DemoPage& page : demo::DemoPages()) {
        if (page.videoId == demo::kStressVideoId) {
            continue;
        }
        // The first entry of DemoPages() is taken as the sample. Its comment span is the clip
        // length, while every other page spans its segment count times kDemoSegmentSeconds.
        const bool sample = &page == &demo::DemoPages().front();
        const int seconds = sample ? demo::kSampleClipSeconds : page.segmentCount * demo::kDemoSegmentSeconds;
        for (int kind : {0, 1}) {
            SCOPED_TRACE(page.path + " kind " + std::to_string(kind));
            const std::string xml = demo::DemoComments(page.videoId, kind);
            EXPECT_EQ(xml, demo::DemoComments(page.videoId, kind));
            std::map<int, int> perSecond;
            std::set<std::string> modes;
            const std::regex comment(
                "<playTime>([0-9.]+)</playTime><message fontsize=\"(\\d+)\" color=\"\\d+\" "
                "mode=\"(-?\\d+)\">([^<]*)</message>");
            int count = 0, scrolling = 0, middleSize = 0, blank = 0;
            // Each match gives the play time, font size, mode and message text.
            for (std::sregex_iterator it(xml.begin(), xml.end(), comment), end; it != end; ++it) {
                ++count;
                // Play times are cut to whole seconds, so 12.7 counts toward second 12.
                ++perSecond[static_cast<int>(std::stod((*it)[1]))];
                // The middle size is 25 for kind 1 and 24 for kind 0.
                middleSize += (*it)[2] == (kind == 1 ? "25" : "24") ? 1 : 0;
                modes.insert((*it)[3]);
                scrolling += (*it)[3] == "1" ? 1 : 0;
                // A message counts as blank when it holds nothing but spaces and newlines.
                blank += (*it)[4].str().find_first_not_of(" \n") == std::string::npos ? 1 : 0;
            }
            ASSERT_GT(count, 0);
            // The average must fall between 2 and 5 comments a second. For example, 400 comments
            // over a 100 s video gives 4.
            const double average = static_cast<double>(count) / seconds;
            EXPECT_GE(average, 2.0);
            EXPECT_LE(average, 5.0);
            // Together, these three checks require that the first second is 0, the last is seconds
            // − 1, and every second in between has at least one comment.
            EXPECT_EQ(perSecond.begin()->first, 0);
            EXPECT_EQ(perSecond.rbegin()->first, seconds - 1);
            EXPECT_EQ(perSecond.size(), static_cast<size_t>(seconds));  // never a silent second
            // A burst is counted at a second with at least 12 comments whose previous second has
            // fewer than 12. Counts of 3, 14, 15, 4 make one burst. Second 0 never starts a burst
            // because it has no previous second.
            int bursts = 0;
            for (const auto& [second, n] : perSecond) {
                bursts += n >= 12 && perSecond.count(second - 1) && perSecond.at(second - 1) < 12 ? 1 : 0;
            }
            EXPECT_EQ(bursts, sample ? 2 : 0);
            EXPECT_EQ(blank, 0);
            // Scrolling, bottom and top only: no static comment piles up at the top for the rest of the video.
            const std::set<std::string> shown =
                kind == 1 ? std::set<std::string>{"1", "4", "5"} : std::set<std::string>{"1", "2", "3"};
            // std::includes on the two sorted sets checks that every mode used is among the three
            // shown ones.
            EXPECT_TRUE(std::includes(shown.begin(), shown.end(), modes.begin(), modes.end()));
            if (sample) {
                EXPECT_EQ(modes, shown);
                // On the sample, 80 % to 90 % of comments must scroll, and at least 70 % must be
                // of the middle size.
                EXPECT_NEAR(static_cast<double>(scrolling) / count, 0.85, 0.05);
                EXPECT_GE(static_cast<double>(middleSize) / count, 0.7);
            } else {
                // Too few for a close share; mostly scrolling and of the middle size all the same.
                EXPECT_GE(static_cast<double>(scrolling) / count, 0.6);
                EXPECT_GE(static_cast<double>(middleSize) / count, 0.5);
            }
        }
    }
}

// The sample page is resolved and then downloaded. Both the comments file and the joined video are
// then checked on disk.
TEST_F(DemoSiteTest, SamplePageSavesCommentsAndAJoinedVideo) {
    TaskRecord task;
    ASSERT_TRUE(ResolveVideoPage(server_.Url("/v/av1001/"), server_.HostAndPort(), StepContextOf(state_), task).Ok());
    TaskRun run{task};
    // On failure, the session's log is printed to show where the download stopped.
    ASSERT_TRUE(DownloadTaskFiles(StepContextOf(state_), run).Ok()) << state_.reporting.LogText();
    // The download works on run's own task record, so the result is read back from it before
    // saveName is used.
    task = run.task;

    const std::string comments = ReadFileBytes(save_.File(task.saveName + ".xml"));
    // The comments file must start with a UTF-8 byte-order mark right before "<?xml", and must use
    // CRLF after </information>.
    EXPECT_EQ(comments.rfind("\xEF\xBB\xBF<?xml", 0), 0u);
    EXPECT_NE(comments.find("</information>\r\n"), std::string::npos);

    const std::string video = save_.File(task.saveName + ".flv");
    std::string error;
    // ReadFlvTags reports problems through error, so an empty error means the whole file parsed as
    // FLV tags.
    const std::vector<testing::FlvTag> tags = testing::ReadFlvTags(ReadFileBytes(video), error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(tags.size(), 81u);  // the metadata tag and 4 × 20 frames
    EXPECT_EQ(tags.back().timestamp, 7900u);
    // When ffmpeg is installed, decoding the whole joined file to the null muxer must succeed with
    // no error output.
    if (testing::HaveProgram("ffmpeg")) {
        std::string report;
        EXPECT_EQ(testing::RunProgram({"ffmpeg", "-v", "error", "-i", video, "-f", "null", "-"}, &report), 0);
        EXPECT_EQ(report, "");
    }
}

// The whole answer (head and body) to a GET of the path with the extra header lines.
std::string RawGet(uint16_t port, const std::string& path, const std::string& headers) {
    // This bypasses HttpSession so the raw status line and headers can be checked. Each extra
    // header line must end in CRLF, because the request only adds the final blank line.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n";
    // MSG_NOSIGNAL makes a send to an already closed socket fail with an error instead of raising
    // SIGPIPE in the test process.
    EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    std::string answer;
    char block[4096];
    // Reading stops only when recv returns 0 or an error. RawGet therefore returns once the server
    // closes the connection, and everything it sent is in answer.
    for (ssize_t n; (n = ::recv(fd, block, sizeof block, 0)) > 0;) {
        answer.append(block, static_cast<size_t>(n));
    }
    ::close(fd);
    return answer;
}

// While the videos are being made the site answers its pages; a video's play-info answer and its segments wait
// for its files and come once they are there (ranges too), or as 503 when they are given up.
TEST(DemoSiteInTheMaking, VideoRequestsWaitForTheirFiles) {
    // Two pending sets are installed: one for the regular segments and one for the sample clip.
    // Each is fulfilled or abandoned separately below.
    demo::HttpServer server;
    const auto segments = std::make_shared<demo::PendingSegments>();
    const auto clip = std::make_shared<demo::PendingSegments>();
    demo::InstallDemoSite(server, segments, clip);
    EXPECT_NE(Fetch(server.Url("/")).find("演示视频正在本机生成"), std::string::npos);
    EXPECT_NE(DecodeToUtf8(Fetch(server.Url("/v/av1001/"))).find("星空下的约定"), std::string::npos);

    // The play-info request runs on its own thread because it is expected to block until the clip
    // is fulfilled.
    std::atomic<bool> answered = false;
    std::string playInfo;
    std::thread asking([&] {
        playInfo = Fetch(server.Url("/v_play.php?vid=1001"));
        answered = true;
    });
    // The test waits until the server has counted the request, then allows 200 ms more. An answer
    // in that time would mean the request did not wait for the clip.
    while (server.RequestCount("/v_play.php") == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(answered) << "answered before the clip was made";
    std::vector<std::string> made;
    for (int i = 0; i < demo::kSampleClipSegments; ++i) {
        made.push_back(demo::SyntheticFlv(3, i));
    }
    // Fulfilling the clip must release the waiting request. join() then makes playInfo safe to
    // read on this thread.
    clip->Fulfil(made);
    asking.join();
    EXPECT_NE(playInfo.find("/flv/1001/3.flv]]>"), std::string::npos) << playInfo;
    EXPECT_TRUE(Fetch(server.Url("/flv/1001/2.flv")) == made[2]);
    // A range request on a segment that just arrived must get 206, with a body starting at byte
    // 100 of that segment.
    const std::string part = RawGet(server.Port(), "/flv/1001/1.flv", "Range: bytes=100-\r\n");
    EXPECT_EQ(part.rfind("HTTP/1.1 206 Partial Content\r\n", 0), 0u);
    EXPECT_TRUE(part.substr(part.find("\r\n\r\n") + 4) == made[1].substr(100));
    // Once the clip is made, the index drops its "being made" notice, even though the regular
    // segments are still pending.
    EXPECT_EQ(Fetch(server.Url("/")).find("演示视频正在本机生成"), std::string::npos);

    // After Abandon, requests for video 1002's segment and its play-info must each get 503 with a
    // Retry-After header.
    segments->Abandon();
    for (const std::string path : {"/flv/1002/0.flv", "/v_play.php?vid=1002"}) {
        const std::string answer = RawGet(server.Port(), path, "");
        EXPECT_EQ(answer.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u) << answer;
        EXPECT_NE(answer.find("Retry-After: "), std::string::npos) << answer;
    }
}

TEST(DemoHttpServer, AnswersRangeRequestsWhenAsked) {
    demo::HttpServer server;
    std::string body(10000, '\0');
    for (size_t i = 0; i < body.size(); ++i) {
        body[i] = static_cast<char>('a' + i % 26);
    }
    // Both paths serve the same 10000-byte body, whose letters cycle a–z. Only /ranges is marked
    // with AcceptRanges.
    server.Serve("/ranges", demo::HttpResponse::Text(body, "video/x-flv").AcceptRanges());
    server.Serve("/whole", demo::HttpResponse::Text(body, "video/x-flv"));
    struct Case {
        const char* name;
        std::string path;
        std::string range;
        std::string status;
        std::string contentRange;  // empty: none sent
        std::string body;
    };
    const Case cases[] = {
        {"no range", "/ranges", "", "200 OK", "", body},
        {"from an offset to the end", "/ranges", "bytes=9000-", "206 Partial Content", "bytes 9000-9999/10000",
         body.substr(9000)},
        {"closed range", "/ranges", "bytes=10-19", "206 Partial Content", "bytes 10-19/10000", body.substr(10, 10)},
        {"range past the end is cut", "/ranges", "bytes=9990-20000", "206 Partial Content", "bytes 9990-9999/10000",
         body.substr(9990)},
        {"suffix", "/ranges", "bytes=-5", "206 Partial Content", "bytes 9995-9999/10000", body.substr(9995)},
        {"beyond the body", "/ranges", "bytes=10000-", "416 Range Not Satisfiable", "bytes */10000", ""},
        {"several ranges: the whole body", "/ranges", "bytes=0-1,5-6", "200 OK", "", body},
        {"not bytes: the whole body", "/ranges", "items=0-1", "200 OK", "", body},
        {"server without ranges", "/whole", "bytes=9000-", "200 OK", "", body},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer = RawGet(server.Port(), c.path, c.range.empty() ? "" : "Range: " + c.range + "\r\n");
        const size_t headEnd = answer.find("\r\n\r\n");
        ASSERT_NE(headEnd, std::string::npos);
        // The head keeps its last CRLF, so every header line, including the last one, ends in
        // "\r\n" for the finds below.
        const std::string head = answer.substr(0, headEnd + 2);
        EXPECT_EQ(head.rfind("HTTP/1.1 " + c.status + "\r\n", 0), 0u) << head;
        // Content-Length must match the expected body size, which is 0 for the 416 case.
        EXPECT_NE(head.find("Content-Length: " + std::to_string(c.body.size()) + "\r\n"), std::string::npos) << head;
        // Content-Range must appear exactly when the case expects one.
        EXPECT_EQ(head.find("Content-Range: ") != std::string::npos, !c.contentRange.empty()) << head;
        if (!c.contentRange.empty()) {
            EXPECT_NE(head.find("Content-Range: " + c.contentRange + "\r\n"), std::string::npos) << head;
        }
        EXPECT_TRUE(answer.substr(headEnd + 4) == c.body);
    }
}

TEST(DemoHttpServer, RateLimitedAnswerArrivesWhole) {
    demo::HttpServer server;
    // The rate limit slows the answer down. Even so, the part up to the reset must arrive whole.
    server.SetRateLimit(256 * 1024);
    const std::string body = demo::SyntheticFlv(3, 1);
    // ResetAfter(body.size() / 2) counts bytes of the part that was sent. The answer still names
    // the full range from 100 to the last byte in Content-Range.
    server.Serve("/slow", demo::HttpResponse::Text(body, "video/x-flv").AcceptRanges().ResetAfter(body.size() / 2));
    const std::string answer = RawGet(server.Port(), "/slow", "Range: bytes=100-\r\n");
    EXPECT_NE(answer.find("Content-Range: bytes 100-" + std::to_string(body.size() - 1) + "/"), std::string::npos);
    // The reset comes after as many bytes of the part as it names.
    EXPECT_TRUE(answer.substr(answer.find("\r\n\r\n") + 4) == body.substr(100, body.size() / 2));
}

// A connection to the server that sends nothing; a read waits for it at most 10 s.
int IdleConnection(uint16_t port) {
    // SO_RCVTIMEO limits each recv on this socket to 10 s. If the server never closes it, the
    // check below fails instead of hanging.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval wait{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
}

// Clients that connect and send nothing are closed once their request's time is up, and beyond the bound on
// connections served at once the others wait their turn: the server keeps answering.
TEST(DemoHttpServer, IdleClientsAreClosedAndTheRestWaitTheirTurn) {
    demo::HttpServer server;
    server.Serve("/", demo::HttpResponse::Text("hello"));
    // With a 300 ms request timeout and at most 3 connections at once, seven idle clients fill the
    // server. The real request must still be answered once the idle clients are closed.
    server.SetRequestTimeout(std::chrono::milliseconds(300));
    server.SetMostConnections(3);
    std::vector<int> idle;
    for (int i = 0; i < 7; ++i) {
        idle.push_back(IdleConnection(server.Port()));
    }
    const std::string answer = RawGet(server.Port(), "/", "");
    EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), "hello");
    for (const int fd : idle) {
        char byte = 0;
        // A return of 0 means the server closed the connection in an orderly way. A timeout or
        // error would return -1 and fail the check.
        EXPECT_EQ(::recv(fd, &byte, 1, 0), 0) << "an idle connection stayed open";
        ::close(fd);
    }
}

// What the server echoes of a request (the path of a page it does not have) never becomes markup.
TEST(DemoHttpServer, EchoedPathIsEscaped) {
    demo::HttpServer server;
    // The path carries markup, quotes, an ampersand and a control byte.
    const std::string answer = RawGet(server.Port(), "/<script>alert('x&y')</script>\"\x01", "");
    EXPECT_EQ(answer.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << answer;
    // In the 404 body, <, >, ', & and " come back as entities, and the control byte comes back as
    // %01.
    EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4),
              "no such page: /&lt;script&gt;alert(&#39;x&amp;y&#39;)&lt;/script&gt;&quot;%01\n");
}

// The test is skipped without ffmpeg, because it checks segments made by ffmpeg.
TEST(DemoMedia, SegmentsMadeWithFfmpegAreKeptAndDecodeCleanly) {
    if (!testing::HaveProgram("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg is needed";
    }
    testing::TempFolder cache;
    std::string madeWith;
    // madeWith reports which source produced the segments. Here it must be ffmpeg, and
    // segment2.flv in the cache must hold the third segment's bytes.
    const std::vector<std::string> segments = demo::DemoSegments(cache.Path(), madeWith);
    EXPECT_EQ(madeWith, "ffmpeg");
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(ReadFileBytes(cache.File("segment2.flv")), segments[2]);
    // A second start takes them from the cache folder.
    std::string again;
    // A second call on the same folder must return the same segments. The reported source is not
    // checked this time.
    EXPECT_EQ(demo::DemoSegments(cache.Path(), again), segments);

    // The synthetic FLV used when ffmpeg is missing must also decode with no errors.
    const std::string synthetic = cache.Write("synthetic.flv", demo::SyntheticFlv(10, 1));
    std::string report;
    EXPECT_EQ(testing::RunProgram({"ffmpeg", "-v", "error", "-i", synthetic, "-f", "null", "-"}, &report), 0);
    EXPECT_EQ(report, "");
}

// The sample clip as ffmpeg makes it: segments of a quarter of the clip each, H.264 and AAC at 640x360, each
// starting at time 0 and decoding cleanly; nothing else is left in the cache, and the next start reads them from it.
TEST(DemoMedia, SampleClipMadeWithFfmpegIsWholeAndKept) {
    if (!testing::HaveProgram("ffmpeg") || !testing::HaveProgram("ffprobe")) {
        GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    }
    testing::TempFolder cache;
    std::string madeWith;
    // The clip must come from ffmpeg, one entry per kSampleClipSegments, and CachedSampleClip must
    // read back the same bytes.
    const std::vector<std::string> clip = demo::SampleClipSegments(cache.Path(), madeWith);
    ASSERT_EQ(madeWith, "ffmpeg");
    ASSERT_EQ(clip.size(), static_cast<size_t>(demo::kSampleClipSegments));
    EXPECT_EQ(demo::CachedSampleClip(cache.Path()), clip);
    size_t files = 0;
    // Only files whose names start with "dusk" may be in the cache. This check runs before the
    // loop below writes copy.flv into the same folder.
    for (const auto& entry : std::filesystem::directory_iterator(cache.Path())) {
        EXPECT_TRUE(entry.path().filename().string().starts_with("dusk")) << entry.path();
        ++files;
    }
    EXPECT_EQ(files, clip.size());
    // Each segment's expected length is kSampleClipSeconds / kSampleClipSegments. For example, a
    // 40 s clip in 4 segments gives 10 s each, with 0.5 s allowed either way.
    const double quarter = static_cast<double>(demo::kSampleClipSeconds) / demo::kSampleClipSegments;
    for (size_t i = 0; i < clip.size(); ++i) {
        SCOPED_TRACE(i);
        // Every segment is written over the same copy.flv, so ffprobe and ffmpeg read it from a
        // file.
        const std::string path = cache.Write("copy.flv", clip[i]);
        std::string report;
        ASSERT_EQ(testing::RunProgram({"ffprobe", "-v", "error", "-show_entries",
                                       "format=start_time,duration:stream=codec_name,width,height", "-of",
                                       "default=noprint_wrappers=1", path},
                                      &report),
                  0);
        EXPECT_NE(report.find("codec_name=h264\nwidth=640\nheight=360\n"), std::string::npos) << report;
        EXPECT_NE(report.find("codec_name=aac\n"), std::string::npos) << report;
        EXPECT_NE(report.find("start_time=0.000000\n"), std::string::npos) << report;
        // The offset at + 9 skips the nine characters of "duration=", so std::stod parses the
        // number that follows.
        const size_t at = report.find("duration=");
        ASSERT_NE(at, std::string::npos);
        EXPECT_NEAR(std::stod(report.substr(at + 9)), quarter, 0.5);
        // The same segment must also decode to the null muxer with no error output.
        EXPECT_EQ(testing::RunProgram({"ffmpeg", "-v", "error", "-i", path, "-f", "null", "-"}, &report), 0);
        EXPECT_EQ(report, "");
    }
}

}  // namespace
}  // namespace quorbel
