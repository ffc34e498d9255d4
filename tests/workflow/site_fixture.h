// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A loopback stand-in for the video site, and a main window state pointed at it: TEMP and the save folder in fresh
// folders, the comment server and the play-info host on the server.
#include <stdlib.h>

#include <string>

#include "app/session.h"
#include "demo/demo_media.h"
#include "demo/http_server.h"
#include "tasks/task_file.h"
#include "tests/support/recording_window.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/comment_files.h"

namespace quorbel::testing {

// "测试视频" in GBK, the page title and so the save name of every page of the site.
inline const std::string kTitleGbk = "\xB2\xE2\xCA\xD4\xCA\xD3\xC6\xB5";
inline const std::string kTitle = "测试视频";

class SiteFixture {
  public:
    SiteFixture() : state(window, programFolder.Path(), Site(server)) {
        state.settings.Update([this](AppSettings& settings) {
            settings.defaultSaveFolder = saves.Path();
            settings.serverAddress = server.HostAndPort();
            settings.downloadVideo = 0;
        });
    }

    // A new-player page of video id whose player names no file, so that its segments come from the play-info
    // service; its comments are the given file.
    void AddVideo(const std::string& id, const std::string& comments) {
        server.Serve("/v/av" + id + "/",
                     demo::HttpResponse::Text("<html><head><title>" + kTitleGbk +
                                              "</title></head>\n<body><table><tr><td><a href=\"/\">\xD6\xF7\xD2\xB3"
                                              "</a></td></tr>\n<embed src=\"/newflvplayer/player.swf?id=" +
                                              id + "\" width=\"950\"></embed>\n</body></html>\n"));
        playInfo_[id] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<video><durl><url><![CDATA[" +
                        server.Url("/seg/" + id + ".flv") + "]]></url></durl></video>\n";
        server.Handle("/v_play.php", [this](const demo::HttpRequest& request) {
            const auto found = playInfo_.find(request.query.substr(request.query.find('=') + 1));
            return found == playInfo_.end() ? demo::HttpResponse::Status(404, "no such video")
                                            : demo::HttpResponse::Text(found->second, "text/xml");
        });
        SetComments(id, comments);
        server.Serve("/seg/" + id + ".flv", demo::HttpResponse::Text(demo::SyntheticFlv(10, 0), "video/x-flv"));
    }
    void SetComments(const std::string& id, const std::string& comments) {
        server.Serve("/newflvplayer/xmldata/" + id + "/comment_on.xml", demo::HttpResponse::Text(comments, "text/xml"));
    }
    std::string PageUrl(const std::string& id) const { return server.Url("/v/av" + id + "/"); }

    TaskListsData Lists() {
        return state.tasks.WithLock([](TaskListsData& lists) { return lists; });
    }
    // The lists as the task file holds them.
    TaskListsData FileLists() {
        TaskListsData lists;
        ReadTaskFile(TaskFilePath(programFolder.Path()), lists);
        return lists;
    }

    static SiteConfig Site(const demo::HttpServer& server) {
        SiteConfig site;
        site.playInfoHost = server.HostAndPort();
        site.connectTimeoutMs = 2000;
        site.stallTimeoutMs = 2000;
        site.segmentStallTimeoutMs = 2000;
        site.browserCacheRoot = "/nonexistent/quorbel-test-browser-cache";
        return site;
    }

    demo::HttpServer server;
    TempFolder programFolder;
    TempFolder saves;
    TempFolder temp;
    testing::ScopedEnv tempEnv{"TEMP", temp.Path()};
    RecordingWindow window;
    Session state;

  private:
    std::map<std::string, std::string> playInfo_;
};

}  // namespace quorbel::testing
