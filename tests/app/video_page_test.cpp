// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/video_page.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "app/session.h"
#include "demo/http_server.h"
#include "platform/paths.h"
#include "platform/work_folder.h"
#include "tests/support/recording_window.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace quorbel {
namespace {

using demo::HttpResponse;
using demo::HttpServer;

// The title gives the default save name, Clip. The link row before the player is what the scan
// needs first, as the no-home-link case shows.
std::string Page(const std::string& player) {
    return "<title>Clip</title>\n<tr><a>\xD6\xF7\xD2\xB3</a></tr>\n" + player + "\n";
}

// Two durl entries whose CDATA addresses become the task's part addresses, in order.
const std::string kPlayInfo =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<video>\n"
    "<durl><url><![CDATA[http://cdn/1.flv]]></url></durl>\n<durl><url><![CDATA[http://cdn/2.flv]]></url></durl>\n"
    "</video>\n";

// Points TEMP at a fresh folder for the play-info file.
class ResolveVideoPageTest : public ::testing::Test {
  protected:
    // Every test starts with /saves as the default save folder and a play-info answer ready.
    // server is declared first, so it exists when Site reads its address.
    ResolveVideoPageTest() : state(window, temp.Path(), Site(server)) {
        state.settings.Update([](AppSettings& s) { s.defaultSaveFolder = "/saves"; });
        server.Serve("/v_play.php", HttpResponse::Text(kPlayInfo, "text/xml"));
    }

    static SiteConfig Site(const HttpServer& server) {
        SiteConfig site;
        site.playInfoHost = server.HostAndPort();
        site.stallTimeoutMs = 10000;
        return site;
    }

    HttpServer server;
    testing::TempFolder temp;
    testing::ScopedEnv tempEnv{"TEMP", temp.Path()};
    testing::RecordingWindow window;
    Session state;

    // The step's outcome as the written result: 0 or -1.
    int Resolved(const std::string& pageUrl, const std::string& server, TaskRecord& task) {
        // Ok maps to 0 and anything else to -1.
        return ResolveVideoPage(pageUrl, server, StepContextOf(state), task).Ok() ? 0 : -1;
    }
};

TEST_F(ResolveVideoPageTest, OldPlayerWithoutFileAsksThePlayInfoService) {
    // The old player's src carries id=123 and no file= setting, so the addresses must come from
    // the play-info service.
    server.Serve("/v/1.html",
                 HttpResponse::Text(Page("<embed src=\"/flvplayer/tivokplayer.swf?id=123&amp;x=1\"></embed>")));
    TaskRecord task;
    // The server argument becomes the host of the comment address.
    ASSERT_EQ(Resolved(server.Url("/v/1.html"), "comments.example:81", task), 0);
    EXPECT_EQ(task.pageUrl, server.Url("/v/1.html"));
    EXPECT_EQ(task.saveFolder, "/saves");
    EXPECT_EQ(task.saveName, "Clip");
    EXPECT_EQ(task.playerKind, 0);
    EXPECT_EQ(task.commentUrl, "http://comments.example:81/flvplayer/xmldata/123/comment_on.xml?a=1");
    EXPECT_EQ(task.partUrls, (std::vector<std::string>{"http://cdn/1.flv", "http://cdn/2.flv"}));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The service is asked for vid=123 only; the x=1 after &amp; is not passed on.
    EXPECT_EQ(requests[1].target, "/v_play.php?vid=123");
    // The first 41 bytes are the 38-character XML declaration and its line end, which the stored
    // copy holds as \r\r\n where the service sent \n.
    EXPECT_EQ(testing::ReadFileBytes(JoinPath(WorkFolder(), "tivokdynamictemp.xml")).substr(0, 41),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\r\n");
}

// The task records where its files go: a relative save folder from the videos folder, never the launch folder.
TEST_F(ResolveVideoPageTest, RelativeSaveFolderIsRecordedFromTheVideosFolder) {
    server.Serve("/v/3.html", HttpResponse::Text(Page("<embed src=\"/newflvplayer/p.swf?id=5\" "
                                                      "flashvars=\"file=http://h/a.flv\"></embed>")));
    // HOME and XDG_CONFIG_HOME point at a user-dirs.dirs that names $HOME/视频 as the videos folder,
    // so relative folders resolve under /home/u/视频.
    const testing::ScopedEnv home("HOME", "/home/u");
    const testing::ScopedEnv config("XDG_CONFIG_HOME", temp.Path());
    temp.Write("user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/视频\"\n");
    for (const char* typed : {".", "弹幕/"}) {
        state.settings.Update([&](AppSettings& s) { s.defaultSaveFolder = typed; });
        TaskRecord task;
        ASSERT_EQ(Resolved(server.Url("/v/3.html"), "c.example", task), 0);
        // "." resolves to the videos folder itself, and "弹幕/" to a subfolder with its trailing
        // slash dropped.
        EXPECT_EQ(task.saveFolder, std::string(typed) == "." ? "/home/u/视频" : "/home/u/视频/弹幕");
        EXPECT_EQ(state.settings.Get().defaultSaveFolder, typed);  // the settings keep the text as typed
    }
}

TEST_F(ResolveVideoPageTest, NewPlayerWithFileNeedsNoPlayInfoAndKeepsAUsersName) {
    server.Serve("/v/2.html", HttpResponse::Text(Page(
                                  "<embed src=\"/newflvplayer/player.swf?id=77\" flashvars=\"file=http://h/a.flv\">"
                                  "</embed>")));
    TaskRecord task;
    // A save name set beforehand is kept, not replaced by the page title.
    task.saveName = "mine";
    ASSERT_EQ(Resolved(server.Url("/v/2.html"), "c.example", task), 0);
    EXPECT_EQ(task.saveName, "mine");
    // The new player is kind 1, and its comment address ends in ?r=1 rather than the old player's
    // ?a=1.
    EXPECT_EQ(task.playerKind, 1);
    EXPECT_EQ(task.commentUrl, "http://c.example/newflvplayer/xmldata/77/comment_on.xml?r=1");
    EXPECT_EQ(task.partUrls, std::vector<std::string>{"http://h/a.flv"});
    // file= in flashvars gives the address, so the service is never asked.
    EXPECT_EQ(server.RequestCount("/v_play.php"), 0);
}

TEST_F(ResolveVideoPageTest, FailuresKeepTheTaskButWhatCameFirst) {
    TaskRecord before;
    before.saveName = "old";
    before.partUrls = {"http://old/1.flv"};
    before.commentUrl = "http://old/c.xml";
    before.playerKind = 0;

    // No home link: the scan fails before the player.
    server.Serve("/v/nohome.html", HttpResponse::Text("<title>x</title>\n<embed src=\"/a?id=1\"></embed>\n"));
    TaskRecord task = before;
    // pageUrl and saveFolder are set before the scan fails; the name and part addresses stay as
    // they were.
    EXPECT_EQ(Resolved(server.Url("/v/nohome.html"), "c", task), -1);
    EXPECT_EQ(task.pageUrl, server.Url("/v/nohome.html"));
    EXPECT_EQ(task.saveFolder, "/saves");
    EXPECT_EQ(task.saveName, "old");
    EXPECT_EQ(task.partUrls, before.partUrls);

    // The play-info service answers with an error page: the player kind is already known.
    server.Serve("/v_play.php", HttpResponse::Status(404, "<html>gone</html>"));
    server.Serve("/v/3.html", HttpResponse::Text(Page("<embed src=\"/newflvplayer/player.swf?id=5\"></embed>")));
    task = before;
    EXPECT_EQ(Resolved(server.Url("/v/3.html"), "c", task), -1);
    // The player kind is found before the service is asked, so it becomes 1 while the name,
    // comment and part addresses stay.
    EXPECT_EQ(task.playerKind, 1);
    EXPECT_EQ(task.saveName, "old");
    EXPECT_EQ(task.commentUrl, before.commentUrl);
    EXPECT_EQ(task.partUrls, before.partUrls);
    // No box: the log says why the page named no video.
    EXPECT_TRUE(window.Requests("message").empty());
    // The shown log still holds the first page's line saying no player was found, with that page's
    // address.
    EXPECT_NE(
        window.LastLogShown().find("url解析出错：网页中没有找到视频播放器（" + server.Url("/v/nohome.html") + "）"),
        std::string::npos)
        << window.LastLogShown();
}

// A page that answers with an error status says so in the log, with its address.
TEST_F(ResolveVideoPageTest, AnErrorPageIsToldWithItsStatus) {
    server.Serve("/v/gone.html", HttpResponse::Status(404, "<html>not found</html>"));
    TaskRecord task;
    // A 404 page fails the step, and the log gives the status together with the page address.
    EXPECT_EQ(Resolved(server.Url("/v/gone.html"), "c", task), -1);
    EXPECT_NE(window.LastLogShown().find("url解析出错：网页返回了错误 404（" + server.Url("/v/gone.html") + "）"),
              std::string::npos)
        << window.LastLogShown();
}

}  // namespace
}  // namespace quorbel
