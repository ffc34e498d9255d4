// SPDX-License-Identifier: GPL-3.0-or-later
// Every entry point a user reaches, against a site that breaks one document at a time in each way a real server or
// network does. No fault may escape an entry point; a broken download fails its task, and whatever finishes holds
// what the server called the file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

#include "app/intake.h"
#include "app/task_runner.h"
#include "components/video_length.h"
#include "net/http_transfer.h"
#include "platform/paths.h"
#include "tests/workflow/site_fixture.h"
#include "tools/update_subtitles.h"

namespace quorbel {
namespace {

using demo::HttpResponse;

struct Fault {
    const char* name;
    std::function<HttpResponse(const std::string& body)> respond;
};

std::string Noise(size_t size) {
    std::string bytes;
    for (size_t i = 0; i < size; ++i) {
        bytes += static_cast<char>((i * 7919 + 13) % 251);
    }
    return bytes;
}

const Fault kFaults[] = {
    {"reset mid-body", [](const std::string& b) { return HttpResponse::Text(b).ResetAfter(b.size() / 2); }},
    {"closed before Content-Length",
     [](const std::string& b) { return HttpResponse::Text(b).AnnounceLength(b.size() + 100); }},
    {"500 with a body", [](const std::string&) { return HttpResponse::Status(500, "<html>broken</html>"); }},
    {"random bytes", [](const std::string& b) { return HttpResponse::Text(Noise(b.size() + 64)); }},
    {"empty body", [](const std::string&) { return HttpResponse::Text(""); }},
};

struct Target {
    const char* name;
    const char* path;
    // The faults with which a task still finishes. The page scan stops reading at the player, so a page cut after
    // it still resolves. A page, a play-info document and a video that hold nothing usable fail the task.
    std::vector<std::string> finishingFaults;
    // The faults after which every file is whole but the comment file, answered 200 and saved as the server sent
    // it, is no comment document (random bytes, an empty file): the task fails and keeps the file and its video for
    // the user to see; a subtitle update merges the file as no comments.
    std::vector<std::string> noCommentDocument;
};

const Target kTargets[] = {
    {"page", "/v/av7/", {"closed before Content-Length"}, {}},
    {"play-info", "/v_play.php", {}, {}},
    {"comments", "/newflvplayer/xmldata/7/comment_on.xml", {}, {"random bytes", "empty body"}},
    {"segment", "/seg/7.flv", {}, {}},
};

bool Among(const std::vector<std::string>& faults, const Fault& fault) {
    return std::find(faults.begin(), faults.end(), fault.name) != faults.end();
}

bool Finishes(const Target& target, const Fault& fault) {
    return Among(target.finishingFaults, fault);
}

class EntryPointFaults : public ::testing::Test, public testing::SiteFixture {
  protected:
    EntryPointFaults() {
        AddVideo("7", testing::CommentFile({{"1", "x"}}));
        state.settings.Update([](AppSettings& settings) { settings.downloadVideo = 1; });
    }

    // The document as the intact site serves it.
    std::string Body(const std::string& path) {
        HttpSession session(TransferTimeouts::ForPages(state.site));
        auto response = session.Open(server.Url(path) + (path == "/v_play.php" ? "?vid=7" : ""), CachePolicy::Reload);
        std::string body;
        char block[4096];
        while (const size_t n = response->ReadBlock(block, sizeof block)) {
            body.append(block, n);
        }
        return body;
    }

    template <typename List>
    size_t Count(List TaskListsData::*list) {
        return (Lists().*list).size();
    }

    void ClearLists() {
        state.tasks.WithLock([](TaskListsData& lists) { lists = TaskListsData(); });
        // TEMP too: the update's downloads stay there, and a name already taken in the same second is renamed.
        for (const std::string& folder : {saves.Path(), temp.Path()}) {
            std::filesystem::remove_all(folder);
            std::filesystem::create_directory(folder);
        }
    }

    int QuorbelGet() {
        const std::string command = std::string("'") + QUORBEL_GET_PROGRAM + "' --server " + server.HostAndPort() +
                                    " --play-info-host " + server.HostAndPort() + " --save-folder '" + saves.Path() +
                                    "' '" + PageUrl("7") + "' >/dev/null 2>&1 </dev/null";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(EntryPointFaults, NoFaultEscapesAndOnlyWholeDownloadsFinish) {
    std::map<std::string, std::string> bodies;
    for (const Target& target : kTargets) {
        bodies[target.path] = Body(target.path);
    }
    // A first download for the subtitle update to refresh: the finished task it works on.
    ASSERT_EQ(QuorbelGet(), 0);
    const std::string comments = saves.File(testing::kTitle + ".xml");
    ASSERT_TRUE(PathExists(comments));

    for (const Target& target : kTargets) {
        for (const Fault& fault : kFaults) {
            SCOPED_TRACE(std::string(target.name) + ": " + fault.name);
            const bool finishes = Finishes(target, fault);
            const bool resolves =
                finishes || (std::string(target.name) != "page" && std::string(target.name) != "play-info");
            server.Serve(target.path, fault.respond(bodies[target.path]));

            // Start: intake of the address box, then the runner.
            ClearLists();
            window.SetAddressBox(PageUrl("7"));
            ASSERT_TRUE(StartDownloads(state));
            RunTaskQueue(state);
            EXPECT_EQ(Count(&TaskListsData::finishedTasks), finishes ? 1u : 0u);
            EXPECT_EQ(Count(&TaskListsData::failedTasks), resolves && !finishes ? 1u : 0u);
            if (!finishes) {
                EXPECT_EQ(PathExists(saves.File(testing::kTitle + ".flv")), Among(target.noCommentDocument, fault));
            }

            // Add: the task is queued only when its page resolves.
            ClearLists();
            window.SetClipboard({true, PageUrl("7")});
            EXPECT_EQ(AddTaskFromClipboard(state), 0);
            EXPECT_EQ(Count(&TaskListsData::runningTasks), resolves ? 1u : 0u);

            // The runner resolving a queued task itself.
            ClearLists();
            TaskRecord queued;
            queued.pageUrl = PageUrl("7");
            queued.saveName = testing::kTitle;
            queued.saveFolder = saves.Path();
            state.tasks.AppendRunning(queued);
            RunTaskQueue(state);
            EXPECT_EQ(Count(&TaskListsData::finishedTasks), finishes ? 1u : 0u);

            // The subtitle update of a finished task: it never downloads the video.
            ClearLists();
            testing::TempFolder updates;
            TaskRecord finished = queued;
            finished.saveFolder = updates.Path();
            updates.Write(testing::kTitle + ".xml", testing::CommentFile({{"1", "x"}}));
            state.tasks.WithLock([&](TaskListsData& lists) { lists.finishedTasks.push_back(finished); });
            window.SetSelectedFinishedRow(0);
            const bool updateWorks =
                std::string(target.name) == "segment" || finishes || Among(target.noCommentDocument, fault);
            EXPECT_EQ(UpdateSubtitles(state), updateWorks ? 0 : -1);

            // quorbel-get: status 1 for every failed page; a finished one left a comment file and a video to play.
            ClearLists();
            const int status = QuorbelGet();
            EXPECT_EQ(status, finishes ? 0 : 1);
            if (status == 0) {
                EXPECT_TRUE(PathExists(saves.File(testing::kTitle + ".xml")));
                EXPECT_TRUE(MeasureVideoLength(saves.File(testing::kTitle + ".flv")).measured);
            }
            server.Serve(target.path, HttpResponse::Text(bodies[target.path]));
        }
    }
}

}  // namespace
}  // namespace quorbel
