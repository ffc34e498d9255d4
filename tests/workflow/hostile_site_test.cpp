// SPDX-License-Identifier: GPL-3.0-or-later
// A hostile video site against the window's runner and quorbel-get: resumed requests answered with lies, answers
// that are no video, answers that never end or drip, and a cancel while data streams. Whatever the site does, a
// finished task holds exactly the server's file, a failed one leaves nothing under the final name, and every
// transfer ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/task_runner.h"
#include "demo/demo_media.h"
#include "net/http_transfer_rules.h"
#include "platform/paths.h"
#include "tests/support/condition.h"
#include "tests/support/flv_test_files.h"
#include "tests/support/hostile_server.h"
#include "tests/workflow/site_fixture.h"

namespace quorbel {
namespace {

using demo::HttpResponse;
using testing::RangeLie;
using testing::ReadFileBytes;

constexpr char kSegment[] = "/seg/7.flv";
constexpr char kPage[] = "/v/av7/";
constexpr char kPlayInfo[] = "/v_play.php";
constexpr char kComments[] = "/newflvplayer/xmldata/7/comment_on.xml";

bool HasFileStartingWith(const std::string& folder, const std::string& prefix) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

class HostileSite : public ::testing::Test, public testing::SiteFixture {
  protected:
    HostileSite() {
        AddVideo("7", testing::CommentFile({{"1", "x"}}));
        state.settings.Update([](AppSettings& settings) { settings.downloadVideo = 1; });
    }

    // The play-info document names these segment addresses.
    void ServePlayInfo(const std::vector<std::string>& urls) {
        std::string document = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<video>";
        for (const std::string& url : urls) {
            document += "<durl><url><![CDATA[" + url + "]]></url></durl>";
        }
        server.Serve(kPlayInfo, HttpResponse::Text(document + "</video>\n", "text/xml"));
    }

    // A fresh folder in the save folder.
    std::string Folder(const std::string& name) {
        const std::string folder = saves.File(name);
        std::filesystem::create_directories(folder);
        return folder;
    }

    // The window's runner on the page's task, saved into the folder; true when the task finished.
    bool RunTask(const std::string& folder, Session& session) {
        session.tasks.WithLock([](TaskListsData& lists) { lists = TaskListsData(); });
        // Resolving the page puts the task in the settings' save folder.
        session.settings.Update([&](AppSettings& settings) { settings.defaultSaveFolder = folder; });
        TaskRecord task;
        task.pageUrl = PageUrl("7");
        task.saveName = testing::kTitle;
        task.saveFolder = folder;
        session.tasks.AppendRunning(task);
        RunTaskQueue(session);
        return session.tasks.WithLock([](TaskListsData& lists) { return lists.finishedTasks.size() == 1; });
    }
    bool RunTask(const std::string& folder) { return RunTask(folder, state); }

    // quorbel-get on the page, saving into the folder; its exit status, its output in `output`.
    int QuorbelGet(const std::string& folder, const std::vector<std::string>& extra = {},
                   const std::string& shellPrefix = "") {
        std::string command = shellPrefix + "'" + QUORBEL_GET_PROGRAM + "' --server " + server.HostAndPort() +
                              " --play-info-host " + server.HostAndPort() + " --save-folder '" + folder + "'";
        for (const std::string& argument : extra) {
            command += " '" + argument + "'";
        }
        command += " '" + PageUrl("7") + "' 2>&1 </dev/null";
        output.clear();
        std::FILE* pipe = popen(command.c_str(), "r");
        char block[4096];
        for (size_t n; (n = std::fread(block, 1, sizeof block, pipe)) > 0;) {
            output.append(block, n);
        }
        const int status = pclose(pipe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string Video(const std::string& folder, const std::string& extension = "flv") const {
        return JoinPath(folder, testing::kTitle + "." + extension);
    }

    std::string output;
};

// A segment cut in the middle is resumed only with the rest of the same file; every lie about the rest starts it
// over, so the video is byte for byte the one an undisturbed download gives.
TEST_F(HostileSite, RangeLiesNeverEndUpInTheVideo) {
    const std::string body = demo::SyntheticFlv(40, 0);
    const std::string changed = demo::SyntheticFlv(40, 1);
    std::map<std::string, std::string> clean;
    for (const std::string* served : {&body, &changed}) {
        server.Serve(kSegment, HttpResponse::Text(*served, "video/x-flv"));
        const std::string folder = Folder("clean" + std::to_string(clean.size()));
        ASSERT_TRUE(RunTask(folder));
        clean[*served] = ReadFileBytes(Video(folder));
    }
    for (const RangeLie lie : {RangeLie::NoContentRange, RangeLie::WrongStart, RangeLie::WrongTotal,
                               RangeLie::ShortBody, RangeLie::ChangedFile}) {
        SCOPED_TRACE(testing::RangeLieName(lie));
        const std::string& expected = clean[lie == RangeLie::ChangedFile ? changed : body];

        server.Handle(kSegment, testing::LyingRanges(body, lie, changed));
        const std::string byRunner = Folder(std::string("runner ") + testing::RangeLieName(lie));
        EXPECT_TRUE(RunTask(byRunner)) << window.LastLogShown();
        EXPECT_EQ(ReadFileBytes(Video(byRunner)), expected);

        server.Handle(kSegment, testing::LyingRanges(body, lie, changed));
        const std::string byGet = Folder(std::string("get ") + testing::RangeLieName(lie));
        EXPECT_EQ(QuorbelGet(byGet), 0) << output;
        EXPECT_EQ(ReadFileBytes(Video(byGet)), expected);
    }
    // The resumed requests named the first answer's ETag.
    int named = 0;
    for (const demo::HttpRequest& request : server.Requests()) {
        named += request.Header("If-Range") == "\"v1\"";
    }
    EXPECT_GT(named, 0);
}

// Segments that are no whole video (a page where a segment should be, a cut or spliced FLV) fail the download:
// nothing under the final name, no re-encoding script.
TEST_F(HostileSite, WhatIsNoWholeVideoFailsTheDownload) {
    const std::string flv = demo::SyntheticFlv(20, 0);
    std::string spliced = flv;
    spliced.erase(flv.size() / 2, 37);
    server.Serve("/login.html", HttpResponse::Text("<html><body>please log in</body></html>\n"));
    server.Serve("/seg/a.flv", HttpResponse::Text(flv, "video/x-flv"));
    server.Serve("/seg/b.flv", HttpResponse::Redirect(server.Url("/login.html")));
    server.Serve("/seg/c.flv", HttpResponse::Text(flv.substr(0, 73), "video/x-flv"));
    server.Serve("/seg/d.flv", HttpResponse::Text(spliced, "video/x-flv"));
    const struct {
        const char* name;
        std::vector<std::string> segments;
    } cases[] = {
        {"a page for the second segment", {"/seg/a.flv", "/seg/b.flv"}},
        {"the first 73 bytes of an FLV", {"/seg/c.flv"}},
        {"an FLV with bytes cut from its middle", {"/seg/d.flv"}},
        {"an FLV, then a spliced one", {"/seg/a.flv", "/seg/d.flv"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> urls;
        for (const std::string& path : c.segments) {
            urls.push_back(server.Url(path));
        }
        ServePlayInfo(urls);
        const std::string byRunner = Folder(std::string("runner ") + c.name);
        EXPECT_FALSE(RunTask(byRunner));
        const std::string byGet = Folder(std::string("get ") + c.name);
        EXPECT_EQ(QuorbelGet(byGet), 1) << output;
        for (const std::string& folder : {byRunner, byGet}) {
            EXPECT_FALSE(PathExists(Video(folder)));
            EXPECT_FALSE(PathExists(Video(folder, "mpg")));
        }
        EXPECT_FALSE(PathExists(temp.File("tivokflvtmp.sh")));
    }
}

// The saved video's type is one of the video extensions, whatever the address's text after its last dot.
TEST_F(HostileSite, TheServerCannotChooseTheSavedFilesType) {
    const std::string flv = demo::SyntheticFlv(10, 0);
    server.Serve(kSegment, HttpResponse::Text(flv, "video/x-flv"));
    server.Serve("/seg/7.hlv", HttpResponse::Text(flv, "video/x-flv"));
    const struct {
        std::string url;
        const char* extension;
    } cases[] = {
        {server.Url(kSegment) + "?x=.desktop", "flv"},
        {server.Url(kSegment) + "?x=.sh", "flv"},
        {server.Url("/seg/7.hlv"), "hlv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        ServePlayInfo({c.url});
        const std::string byRunner = Folder("runner" + std::string(c.extension) + std::to_string(&c - cases));
        EXPECT_TRUE(RunTask(byRunner)) << window.LastLogShown();
        const std::string byGet = Folder("get" + std::string(c.extension) + std::to_string(&c - cases));
        EXPECT_EQ(QuorbelGet(byGet), 0) << output;
        EXPECT_EQ(ReadFileBytes(Video(byGet, c.extension)), ReadFileBytes(Video(byRunner, c.extension)));
        for (const std::string& folder : {byRunner, byGet}) {
            EXPECT_TRUE(PathExists(Video(folder, c.extension)));
            // Beside the comment file and its subtitles, nothing else.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 3) << folder;
        }
    }
}

// Answers that never end are cut at their bounds and fail the task; no file grows past them.
TEST_F(HostileSite, EndlessAnswersEndAtTheirBounds) {
    HttpResponse petabyteSegment = testing::Endless("FLV\x01\x05", "video/x-flv");
    petabyteSegment.noLength = false;  // announced: more than any disk holds
    petabyteSegment.bodySize = uint64_t{1} << 50;
    const struct {
        const char* name;
        const char* path;
        HttpResponse answer;
        const char* logged;  // in the log or a box of both entry points
    } cases[] = {
        {"page of endless lines", kPage, testing::Endless("<p>x</p>\n"), "网页过大：超过16MiB"},
        {"page line without end", kPage, testing::Endless("x"), "网页过大：超过16MiB"},
        {"endless play-info", kPlayInfo, testing::Endless("<video>\n", "text/xml"), "FLV动态地址过大：超过16MiB"},
        {"play-info line without end", kPlayInfo, testing::Endless("<", "text/xml"), "FLV动态地址过大：超过16MiB"},
        {"endless comment file", kComments, testing::Endless("<d p=\"1,1,25,1,1,0,a,1\">x</d>\n", "text/xml"),
         "字幕文件过大：超过1MiB"},
        {"segment of a petabyte", kSegment, petabyteSegment, "No space left on device"},
    };
    DownloadOptions options = state.options.Download();
    options.maxCommentMib = 1;
    state.options.Use(options);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.Serve(c.path, c.answer);
        const std::string byRunner = Folder(std::string("runner ") + c.name);
        window.ClearTranscript();
        EXPECT_FALSE(RunTask(byRunner));
        std::string seen = window.LastLogShown();
        for (const std::string& line : window.Transcript()) {
            seen += line;
        }
        EXPECT_NE(seen.find(c.logged), std::string::npos) << seen;
        const std::string byGet = Folder(std::string("get ") + c.name);
        EXPECT_EQ(QuorbelGet(byGet, {"--max-comment-mib", "1"}), 1) << output;
        EXPECT_NE(output.find(c.logged), std::string::npos) << output;
        for (const std::string& folder : {byRunner, byGet}) {
            EXPECT_FALSE(PathExists(Video(folder)));
            if (c.path == std::string(kComments)) {
                EXPECT_FALSE(PathExists(Video(folder, "xml")));
            }
        }
        // 16 MiB of lines, each line end written as CR CR LF.
        const std::string playInfo = temp.File("tivokdynamictemp.xml");
        if (PathExists(playInfo)) {
            EXPECT_LE(std::filesystem::file_size(playInfo), 21u << 20);
        }
        AddVideo("7", testing::CommentFile({{"1", "x"}}));
    }
}

// A page that arrives a few bytes at a time, never silent for long, is a stalled transfer all the same: it is tried
// again, and the box tells when the retries are used up.
TEST_F(HostileSite, ADripIsAStall) {
    SiteConfig impatient = state.site;
    impatient.slowWindowMs = 500;
    Session session(window, programFolder.Path(), impatient);
    session.settings.Set(state.settings.Get());
    const std::string page = "<html><head><title>" + testing::kTitleGbk +
                             "</title></head>\n<body><table><tr><td><a href=\"/\">\xD6\xF7\xD2\xB3"
                             "</a></td></tr>\n<embed src=\"/newflvplayer/player.swf?id=7\" width=\"950\"></embed>\n"
                             "</body></html>\n";
    server.Serve(kPage, testing::Drip(page, 40));
    const int before = server.RequestCount(kPage);
    EXPECT_FALSE(RunTask(Folder("drip"), session));
    EXPECT_EQ(server.RequestCount(kPage) - before, 4);
    const std::vector<std::string> boxes = window.Requests("message");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(std::string(kPageScanCaption) + ": Operation too slow"), std::string::npos) << boxes[0];
}

// A cancel ends a transfer whose data never stops arriving, from the window's flag and from Ctrl+C: while the page
// scan reads lines, and while a segment is written.
TEST_F(HostileSite, CancelEndsATransferWhileDataStreams) {
    // Raised once the server has sent more than the sockets between it and the reader can hold: from then on the
    // reader always finds data waiting.
    // Held by the answers too: a connection of an earlier run may still be sending.
    struct Flow {
        testing::Condition condition;
        bool flowing = false;
        int run = 0;
    };
    const auto flow = std::make_shared<Flow>();
    const auto streaming = [&](const char* path, HttpResponse answer) {
        int mine = 0;
        flow->condition.Change([&] {
            flow->flowing = false;
            mine = ++flow->run;
        });
        answer.generator = [flow, mine, inner = answer.generator](uint64_t offset, char* buf, size_t n) {
            if (offset > (8u << 20)) {
                flow->condition.Change([&] { flow->flowing = flow->flowing || flow->run == mine; });
            }
            inner(offset, buf, n);
        };
        server.Serve(path, answer);
    };
    const auto flowing = [&] { return flow->condition.WaitUntil([&] { return flow->flowing; }); };
    const struct {
        const char* name;
        const char* path;
        HttpResponse answer;
    } cases[] = {
        {"page of endless lines", kPage, testing::Endless("<p>x</p>\n")},
        {"endless segment", kSegment, testing::Endless(demo::SyntheticFlv(10, 0), "video/x-flv")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AddVideo("7", testing::CommentFile({{"1", "x"}}));
        streaming(c.path, c.answer);
        const std::string byRunner = Folder(std::string("runner ") + c.name);
        state.cancelTask = false;
        std::thread runner([&] { RunTask(byRunner); });
        ASSERT_TRUE(flowing());
        state.cancelTask = true;
        runner.join();
        EXPECT_NE(window.LastLogShown().find("任务已取消.\r\n"), std::string::npos);
        EXPECT_FALSE(PathExists(Video(byRunner)));
        EXPECT_FALSE(HasFileStartingWith(temp.Path(), "tivokflvtmp"));

        streaming(c.path, c.answer);
        const std::string byGet = Folder(std::string("get ") + c.name);
        const pid_t child = fork();
        if (child == 0) {
            const std::string host = server.HostAndPort();
            execl(QUORBEL_GET_PROGRAM, QUORBEL_GET_PROGRAM, "--server", host.c_str(), "--play-info-host", host.c_str(),
                  "--save-folder", byGet.c_str(), PageUrl("7").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_TRUE(flowing());
        ASSERT_EQ(kill(child, SIGINT), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
        EXPECT_FALSE(PathExists(Video(byGet)));
        EXPECT_FALSE(HasFileStartingWith(temp.Path(), "tivokflvtmp"));
    }
}

// A video of more segments than the process may hold files open: the join opens them one at a time.
TEST_F(HostileSite, ManySegmentsUnderALowOpenFileLimit) {
    std::vector<std::string> urls;
    for (int i = 0; i < 120; ++i) {
        const std::string path = "/seg/many" + std::to_string(i) + ".flv";
        server.Serve(path, HttpResponse::Text(demo::SyntheticFlv(2, i), "video/x-flv"));
        urls.push_back(server.Url(path));
    }
    ServePlayInfo(urls);
    for (const char* connections : {"1", "4"}) {
        SCOPED_TRACE(connections);
        const std::string folder = Folder(std::string("get") + connections);
        EXPECT_EQ(QuorbelGet(folder, {"--connections", connections}, "ulimit -n 64 && "), 0) << output;
        std::string error;
        const auto tags = testing::ReadFlvTags(ReadFileBytes(Video(folder)), error);
        EXPECT_EQ(error, "");
        EXPECT_EQ(tags.size(), 1u + 2 * urls.size());
    }
}

}  // namespace
}  // namespace quorbel
