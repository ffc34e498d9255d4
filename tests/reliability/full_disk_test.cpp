// SPDX-License-Identifier: GPL-3.0-or-later
// Every file the program writes, on a disk that fills up after a given number of bytes (the file layers' seam):
// each writer gives its failure and its message, leaves no file that passes for a whole one, and the previous task
// file, settings file and merged comment file stay whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "app/session_task_file.h"
#include "app/video_download.h"
#include "components/xml_combine.h"
#include "convert/comment_list_conversion.h"
#include "demo/http_server.h"
#include "net/comment_download.h"
#include "platform/file_error.h"
#include "platform/paths.h"
#include "platform/work_folder.h"
#include "platform/write_limit.h"
#include "settings/settings_file.h"
#include "tests/support/flv_test_files.h"
#include "tests/support/recording_window.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "text/encoding.h"
#include "tools/join_videos.h"

namespace quorbel {
namespace {

using demo::HttpResponse;
using demo::HttpServer;
using testing::ReadFileBytes;
using testing::RecordingWindow;
using testing::TempFolder;

constexpr const char* kNoSpace = "No space left on device";

std::string CommentFile(int count) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><i>\n";
    for (int i = 0; i < count; ++i) {
        xml += "<d p=\"" + std::to_string(i) + ".5,1,25,16777215,0,0,a," + std::to_string(i) + "\">comment " +
               std::to_string(i) + "</d>\n";
    }
    return xml + "</i>\n";
}

TaskRecord Task(const std::string& url) {
    TaskRecord task;
    task.pageUrl = url;
    task.saveName = "名字";
    task.saveFolder = "/save/" + std::string(100, 's');  // every file written is longer than the room given
    task.commentUrl = "http://c/1.xml";
    return task;
}

// The message of the FileError a video download raises on a full disk; the video must not stay behind.
std::string VideoFailure(Session& state, const std::string& target, const std::vector<std::string>& urls) {
    try {
        DownloadVideo(StepContextOf(state), target, 0, urls);
    } catch (const FileError& error) {
        EXPECT_FALSE(std::filesystem::exists(target)) << "a cut-off video stays under its name";
        return error.what();
    }
    return "no failure";
}

// The last message of the join tool joining the sources into "local" in the folder of the first; the joined video
// must not stay behind.
std::string JoinFailure(Session& state, RecordingWindow& window, const std::vector<std::string>& sources) {
    const std::string base = sources.front().substr(0, sources.front().rfind('/')) + "/local";
    window.QueueFileToSave(base);
    JoinVideos(std::unique_ptr<JoinRequest>(new JoinRequest{state, sources}));
    EXPECT_FALSE(std::filesystem::exists(base + ".mpg")) << "a cut-off joined video stays under its name";
    const std::vector<std::string> messages = window.Requests("message");
    return messages.empty() ? "no message" : messages.back();
}

struct Writer {
    const char* name;
    // Writes on the full disk and returns the message the user or the diagnostics get; the previous file, when
    // the writer replaces one, is checked by `whole`.
    std::function<std::string()> write;
    std::function<void()> whole;
    std::vector<long long> rooms = {0, 1, 100};  // bytes a file may hold before the disk is full
};

TEST(FullDisk, EveryWriterFailsWithItsMessageAndKeepsThePreviousFileWhole) {
    TempFolder folder;
    testing::ScopedEnv temp("TEMP", folder.Path());  // where segments go
    HttpServer server;
    server.Serve("/comment_on.xml", HttpResponse::Text(CommentFile(200), "text/xml"));
    std::vector<std::string> joinSources;
    for (int i = 0; i < 2; ++i) {
        joinSources.push_back(
            folder.Write("local" + std::to_string(i) + ".flv",
                         testing::FlvFile({{9, 0, std::string(4500, 'a')}, {9, 40, std::string(4500, 'b')}})));
    }
    std::vector<std::string> segmentUrls;
    for (int i = 0; i < 2; ++i) {
        const std::string path = "/segment" + std::to_string(i) + ".flv";
        server.Serve(path, HttpResponse::Text(
                               testing::FlvFile({{9, 0, std::string(4500, 'a')}, {9, 40, std::string(4500, 'b')}}),
                               "video/x-flv"));
        segmentUrls.push_back(server.Url(path));
    }
    RecordingWindow window;
    Session state(window, folder.Path());
    SiteConfig site;
    site.stallTimeoutMs = 2000;

    // The files a full disk must not damage: the task file, the settings file and a merged comment file.
    state.tasks.AppendRunning(Task("http://v/1"));
    CommitTaskLists(state);
    const std::string taskFile = ReadFileBytes(TaskFilePath(folder.Path()));
    AppSettings settings;
    settings.fontName = "黑体";
    settings.defaultSaveFolder = "/home/用户/" + std::string(100, 'v');
    SaveSettingsFile(folder.Path(), settings);
    const std::string settingsFile = ReadFileBytes(SettingsFilePath(folder.Path()));
    const std::string merged = folder.Write("merged.xml", CommentFile(3));
    state.tasks.AppendRunning(Task("http://v/2"));
    settings.fontName = "宋体";

    // The full disk of the writers called below; those reached through the state take the state's.
    WriteLimit disk;

    const std::vector<Writer> writers = {
        {"downloaded comment file",
         [&] {
             const std::string path = folder.File("download.xml");
             try {
                 DownloadCommentFile(window, site, path, server.Url("/comment_on.xml"), disk);
             } catch (const std::system_error& error) {
                 EXPECT_FALSE(std::filesystem::exists(path)) << "a cut-off comment file stays under its name";
                 return std::string(error.what());
             }
             return std::string("no failure");
         },
         [] {}},
        // Two segments of about 9 KB: the first segment file cannot be written, or the joined video of both.
        {"video segment", [&] { return VideoFailure(state, folder.File("segment.flv"), segmentUrls); }, [] {}},
        {"joined video", [&] { return VideoFailure(state, folder.File("joined.flv"), segmentUrls); }, [] {}, {12000}},
        {"video joined by the join tool",
         [&] { return JoinFailure(state, window, joinSources); },
         [] {},
         {0, 1, 12000}},
        {"merged comment file",
         [&] {
             CXmlCombine combine;
             combine.OpenSourceXml(Utf8ToUtf16(merged));
             combine.OpenAddXml(Utf8ToUtf16(folder.Write("added.xml", CommentFile(300))));
             combine.Merge();
             return std::to_string(combine.WriteToFile(Utf8ToUtf16(merged), disk));
         },
         [&] { EXPECT_EQ(ReadFileBytes(merged), CommentFile(3)); }},
        {"subtitle file",
         [&] {
             CommentList list;
             for (int i = 0; i < 300; ++i) {
                 CommentRecord& record = list.emplace_back();
                 record.playTime = i;
                 record.text = u"弹幕 " + Utf8ToUtf16(std::to_string(i));
                 record.duration = 3;
             }
             ConversionOptions options;
             options.disk = disk;
             const Outcome converted = ConvertCommentList(list, folder.File("video.xml"), options);
             return std::string(converted ? "0" : "-1") + " " + converted.Message();
         },
         [] {}},
        {"task file",
         [&] {
             ::testing::internal::CaptureStdout();
             CommitTaskLists(state);
             return ::testing::internal::GetCapturedStdout();
         },
         [&] { EXPECT_EQ(ReadFileBytes(TaskFilePath(folder.Path())), taskFile); }},
        {"settings file",
         [&] {
             ::testing::internal::CaptureStdout();
             SaveSettingsFile(folder.Path(), settings, disk);
             return ::testing::internal::GetCapturedStdout();
         },
         [&] { EXPECT_EQ(ReadFileBytes(SettingsFilePath(folder.Path())), settingsFile); }},
    };

    const std::vector<std::pair<const char*, std::string>> expected = {
        {"downloaded comment file", "cannot write file " + folder.File("download.xml") + ": " + kNoSpace},
        {"video segment", "cannot write " + JoinPath(WorkFolder(), "tivokflvtmp0.flv") + ": " + kNoSpace},
        {"joined video", "cannot write " + folder.File("joined.flv") + ": " + kNoSpace},
        {"video joined by the join tool",
         "message[OK,no owner] : 写入文件 " + folder.File("local.mpg") + " 失败：" + kNoSpace},
        {"merged comment file", "-1"},
        {"subtitle file", std::string("-1 ") + kNoSpace},
        {"task file", "cannot write " + TaskFilePath(folder.Path()) + ": " + kNoSpace + "\n"},
        {"settings file", "cannot write " + SettingsFilePath(folder.Path()) + ": " + kNoSpace + "\n"},
    };
    ASSERT_EQ(writers.size(), expected.size());
    for (size_t i = 0; i < writers.size(); ++i) {
        for (long long room : writers[i].rooms) {
            SCOPED_TRACE(std::string(writers[i].name) + ", room for " + std::to_string(room) + " bytes");
            disk = WriteLimit{static_cast<uint64_t>(room)};
            state.disk = disk;
            EXPECT_EQ(writers[i].write(), expected[i].second);
            writers[i].whole();
        }
    }
    disk = state.disk = WriteLimit{};

    // With room again every writer succeeds, and the replaced files hold the new state.
    CommitTaskLists(state);
    EXPECT_EQ(ReadFileBytes(TaskFilePath(folder.Path())),
              FormatTaskFile(state.tasks.WithLock([](TaskListsData& lists) { return lists; })));
    SaveSettingsFile(folder.Path(), settings);
    EXPECT_EQ(ReadFileBytes(SettingsFilePath(folder.Path())), FormatSettingsFile(settings));
    EXPECT_EQ(DownloadCommentFile(window, site, folder.File("download.xml"), server.Url("/comment_on.xml")),
              TransferResult::Ok);
    // Nothing asked the user anything but the join tool's messages and the task list's failed save, told once
    // however often it failed for the same reason: a full disk is no transfer error.
    int failedSaves = 0;
    for (const std::string& message : window.Requests("message")) {
        if (message.find("无法保存文件：\ncannot write " + TaskFilePath(folder.Path())) != std::string::npos) {
            ++failedSaves;
            continue;
        }
        EXPECT_NE(message.find("写入文件"), std::string::npos) << message;
    }
    EXPECT_EQ(failedSaves, 1);
}

}  // namespace
}  // namespace quorbel
