// SPDX-License-Identifier: GPL-3.0-or-later
// quorbel-get from a shell: the same road as the window's Start button, with a console in place of the window.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>

#include "demo/demo_content.h"
#include "demo/demo_media.h"
#include "net/transfer_fault_text.h"
#include "platform/paths.h"
#include "tests/support/convert_fixture.h"
#include "tests/support/flv_test_files.h"
#include "tests/support/folder_watch.h"
#include "tests/workflow/site_fixture.h"
#include "text/time_stamps.h"

namespace quorbel {
namespace {

using demo::HttpResponse;
using testing::CommentFile;
using testing::EventLines;
using testing::ReadFileBytes;
using testing::ScriptText;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// The names in the folder, sorted.
std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The one name in the folder that starts with the prefix and ends with the suffix; empty when none or several.
std::string OnlyName(const std::string& folder, const std::string& prefix, const std::string& suffix) {
    std::string found;
    int count = 0;
    for (const std::string& name : NamesIn(folder)) {
        if (name.size() >= prefix.size() + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix)) {
            found = name;
            ++count;
        }
    }
    return count == 1 ? found : std::string();
}

// The length ffprobe reads from the file's container, in seconds; -1 when it cannot.
double ContainerSeconds(const std::string& path) {
    std::string text;
    if (testing::RunProgram({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path},
                            &text) != 0) {
        return -1;
    }
    return std::strtod(text.c_str(), nullptr);
}

class QuorbelGet : public ::testing::Test, public testing::SiteFixture {
  protected:
    // Runs the program with the arguments (each quoted for the shell) and the site's hosts, from the shell's
    // current folder or the one given.
    // With fileSizeLimit, no file the run writes can grow past that many bytes (RLIMIT_FSIZE, its signal ignored, so
    // a write beyond it fails as on a full disk).
    Outcome Get(const std::vector<std::string>& arguments, bool pointAtSite = true,
                const std::string& workingFolder = "", uint64_t fileSizeLimit = 0) {
        std::string command = std::string("'") + QUORBEL_GET_PROGRAM + "'";
        if (fileSizeLimit != 0) {
            command = "trap '' XFSZ; prlimit --fsize=" + std::to_string(fileSizeLimit) + " -- " + command;
        }
        if (!workingFolder.empty()) {
            command = "cd '" + workingFolder + "' && " + command;
        }
        if (pointAtSite) {
            command += " --server " + server.HostAndPort() + " --play-info-host " + server.HostAndPort() +
                       " --save-folder '" + saves.Path() + "'";
        }
        for (const std::string& argument : arguments) {
            command += " '" + argument + "'";
        }
        const std::string errPath = temp.File("stderr" + std::to_string(runs_++) + ".txt");
        command += " 2>'" + errPath + "' </dev/null";
        Outcome run;
        std::FILE* pipe = popen(command.c_str(), "r");
        char block[4096];
        for (size_t n; (n = std::fread(block, 1, sizeof block, pipe)) > 0;) {
            run.out.append(block, n);
        }
        const int status = pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.err = ReadFileBytes(errPath);
        return run;
    }

    std::atomic<int> runs_{0};

    // A page of the site whose title (ASCII, so the same in GBK) is the given one.
    void AddVideoTitled(const std::string& id, const std::string& title) {
        AddVideo(id, CommentFile({{"1", "x"}}));
        server.Serve("/v/av" + id + "/",
                     HttpResponse::Text("<html><head><title>" + title +
                                        "</title></head>\n<body><table><tr><td><a href=\"/\">\xD6\xF7\xD2\xB3"
                                        "</a></td></tr>\n<embed src=\"/newflvplayer/player.swf?id=" +
                                        id + "\" width=\"950\"></embed>\n</body></html>\n"));
    }

    // The sample page of the demo site over real FLV segments of the given length; false without ffmpeg.
    bool InstallRealSample(double segmentSeconds) {
        std::vector<std::string> segments;
        for (int i = 0; i < 3; ++i) {
            const std::string path = temp.File("segment" + std::to_string(i) + ".flv");
            if (!testing::MakeRealFlv(path, segmentSeconds, i)) {
                return false;
            }
            segments.push_back(ReadFileBytes(path));
        }
        demo::InstallDemoSite(server, segments);
        return true;
    }
};

TEST_F(QuorbelGet, DownloadsAndConvertsEachPage) {
    AddVideo("5", CommentFile({{"1", "x"}, {"30", "y"}}));
    const std::string taskFile = TaskFilePath(StateFolder());
    const std::string taskFileBefore = ReadFileBytes(taskFile);

    const Outcome run = Get({"--no-video", PageUrl("5")});

    EXPECT_EQ(run.status, 0) << run.err;
    const std::string comments = saves.File(testing::kTitle + ".xml");
    EXPECT_EQ(EventLines(ScriptText(ReadFileBytes(comments + ".ssa"))).size(), 2u);
    // The log lines, in order, among the program's diagnostic lines.
    size_t from = 0;
    for (const std::string& line :
         {"=======" + PageUrl("5") + " start=======\n", "\n字幕文件已保存至" + comments + "\n",
          std::string("\n分析字幕文件成功.\n"), "\n转换好的字幕文件已保存至" + comments + ".ssa\n"}) {
        from = run.out.find(line, from);
        ASSERT_NE(from, std::string::npos) << line << " in\n" << run.out;
    }
    EXPECT_EQ(run.err, "");
    // The window's task file is neither read nor written.
    EXPECT_EQ(ReadFileBytes(taskFile), taskFileBefore);
}

TEST_F(QuorbelGet, SavesTheSamplePageOfTheDemoSiteWithAVideoFfprobeReads) {
    std::vector<std::string> segments;
    for (int i = 0; i < 3; ++i) {
        segments.push_back(demo::SyntheticFlv(20, i));
    }
    demo::InstallDemoSite(server, segments);
    const demo::DemoPage& sample = demo::DemoPages().front();

    const Outcome run = Get({server.Url(sample.path)});

    EXPECT_EQ(run.status, 0) << run.err;
    const std::string base = saves.File(sample.title);
    EXPECT_FALSE(EventLines(ScriptText(ReadFileBytes(base + ".xml.ssa"))).empty());
    ASSERT_TRUE(PathExists(base + ".flv")) << run.out;
    if (std::system("command -v ffprobe >/dev/null 2>&1") == 0) {
        const std::string probe = "ffprobe -v error -show_entries format=duration '" + base + ".flv' >/dev/null 2>&1";
        EXPECT_EQ(std::system(probe.c_str()), 0);
    }
}

TEST_F(QuorbelGet, ReadableLayoutOnTheCommandLine) {
    AddVideo("7", CommentFile({{"1", "x"}, {"1", "{y}"}}));
    const Outcome run = Get({"--no-video", "--layout", "readable", "--stage", "1280x720", PageUrl("7")});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string script = ScriptText(ReadFileBytes(saves.File(testing::kTitle + ".xml.ssa")));
    EXPECT_NE(script.find("PlayResX: 1280\r\nPlayResY: 720\r\n"), std::string::npos);
    const std::vector<std::string> events = EventLines(script);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NE(events[1].find("}\\{y\\}"), std::string::npos) << events[1];
}

// A video in MP4 or MKV: the FLV the segments were joined into gives way to the new file, which keeps every stream
// and, in MKV, carries the subtitles.
TEST_F(QuorbelGet, ContainerOptionSavesTheVideoAsMp4OrMkv) {
    if (!testing::HaveProgram("ffmpeg") || !testing::HaveProgram("ffprobe")) {
        GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    }
    std::vector<std::string> segments;
    for (int i = 0; i < 3; ++i) {
        const std::string path = temp.File("segment" + std::to_string(i) + ".flv");
        ASSERT_TRUE(testing::MakeRealFlv(path, 2, i));
        segments.push_back(ReadFileBytes(path));
    }
    demo::InstallDemoSite(server, segments);
    const demo::DemoPage& sample = demo::DemoPages().front();
    const struct {
        std::string container;
        std::string streams;
        std::string logged;
    } cases[] = {
        {"mp4", "video\naudio\n", "MP4文件已保存至"},
        {"mkv", "video\naudio\nsubtitle\n", "MKV文件已保存至"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.container);
        const std::string folder = saves.File(c.container);
        std::filesystem::create_directories(folder);

        const Outcome run = Get({"--container", c.container, "--save-folder", folder, server.Url(sample.path)});

        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const std::string base = JoinPath(folder, sample.title);
        const std::string video = base + "." + c.container;
        EXPECT_NE(run.out.find(c.logged + video + "\n"), std::string::npos) << run.out;
        EXPECT_FALSE(PathExists(base + ".flv"));
        std::string streams;
        EXPECT_EQ(
            testing::RunProgram(
                {"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", video}, &streams),
            0);
        EXPECT_EQ(streams, c.streams);
        // Every picture of the sample's segments, 2 s each at 25 frames per second.
        std::string pictures;
        testing::RunProgram({"ffprobe", "-v", "error", "-select_streams", "v", "-count_packets", "-show_entries",
                             "stream=nb_read_packets", "-of", "csv=p=0", video},
                            &pictures);
        EXPECT_EQ(pictures, std::to_string(sample.segmentCount * 50) + "\n");
    }
}

TEST_F(QuorbelGet, RemuxThatFailsKeepsTheFlvAndSaysWhy) {
    // The screen-video codec of the built-in segments has no place in MP4.
    std::vector<std::string> segments;
    for (int i = 0; i < 3; ++i) {
        segments.push_back(demo::SyntheticFlv(10, i));
    }
    demo::InstallDemoSite(server, segments);
    const demo::DemoPage& sample = demo::DemoPages().front();

    const Outcome run = Get({"--container", "mp4", server.Url(sample.path)});

    EXPECT_EQ(run.status, 1) << run.err;
    const std::string base = saves.File(sample.title);
    EXPECT_TRUE(PathExists(base + ".flv"));
    EXPECT_FALSE(PathExists(base + ".mp4"));
    EXPECT_FALSE(PathExists(base + ".mp4.part"));
    EXPECT_NE(run.out.find("\n转换为MP4失败，保留FLV文件: the mp4 container cannot hold flashsv\n"), std::string::npos)
        << run.out;
}

// A disk that fills up during the remux into MKV: the FLV stays, the log says why, and the run did not give what was
// asked for. The disk is a limit on the size of each file, set between the largest other file and the MKV, which
// carries the subtitles besides the video.
TEST_F(QuorbelGet, RemuxOnAFullDiskKeepsTheFlvAndFailsTheRun) {
    if (!testing::HaveProgram("ffmpeg") || !testing::HaveProgram("prlimit")) {
        GTEST_SKIP() << "ffmpeg and prlimit are needed";
    }
    const std::string segmentPath = temp.File("segment.flv");
    ASSERT_TRUE(testing::MakeRealFlv(segmentPath, 6, 0));
    const std::string segment = ReadFileBytes(segmentPath);
    // About as many bytes of subtitles as of video, all within the video's six seconds.
    std::vector<std::pair<std::string, std::string>> comments;
    for (size_t i = 0; i < segment.size() / 200; ++i) {
        comments.emplace_back(std::to_string(i % 50 / 10.0), "comment number " + std::to_string(i) + " of the disk");
    }
    AddVideo("33", CommentFile(comments));
    server.Serve("/seg/33.flv", HttpResponse::Text(segment, "video/x-flv"));
    const auto folder = [this](const std::string& name) {
        std::filesystem::create_directories(saves.File(name));
        return saves.File(name);
    };
    const std::string plain = folder("plain");
    const std::string room = folder("room");
    ASSERT_EQ(Get({"--save-folder", plain, PageUrl("33")}).status, 0);
    ASSERT_EQ(Get({"--container", "mkv", "--save-folder", room, PageUrl("33")}).status, 0);
    uint64_t largest = segment.size();
    for (const std::string& name : NamesIn(plain)) {
        largest = std::max<uint64_t>(largest, std::filesystem::file_size(JoinPath(plain, name)));
    }
    const uint64_t mkv = std::filesystem::file_size(JoinPath(room, testing::kTitle + ".mkv"));
    ASSERT_GT(mkv, largest + 4096) << "the MKV must not fit where every other file does";

    const std::string full = folder("full");
    const Outcome run = Get({"--container", "mkv", "--save-folder", full, PageUrl("33")}, true, "", largest + 4096);

    EXPECT_EQ(run.status, 1) << run.err;
    const std::string base = JoinPath(full, testing::kTitle);
    EXPECT_EQ(ReadFileBytes(base + ".flv"), ReadFileBytes(JoinPath(plain, testing::kTitle + ".flv")));
    EXPECT_TRUE(PathExists(base + ".xml.ssa"));
    EXPECT_FALSE(PathExists(base + ".mkv"));
    EXPECT_FALSE(PathExists(base + ".mkv.part"));
    EXPECT_NE(run.out.find("\n转换为MKV失败，保留FLV文件: "), std::string::npos) << run.out;
}

// A network that breaks every segment once in the middle: each retry asks for the rest, and the video is the one an
// undisturbed download gives.
TEST_F(QuorbelGet, SegmentsCutOnceResumeIntoTheSameVideo) {
    std::vector<std::string> segments;
    for (int i = 0; i < 3; ++i) {
        segments.push_back(demo::SyntheticFlv(40, i));
    }
    demo::InstallDemoSite(server, segments);
    const demo::DemoPage& sample = demo::DemoPages().front();
    const std::string whole = saves.File("whole");
    std::filesystem::create_directories(whole);
    ASSERT_EQ(Get({"--save-folder", whole, server.Url(sample.path)}).status, 0);

    for (int i = 0; i < sample.segmentCount; ++i) {
        const std::string path = "/flv/" + sample.videoId + "/" + std::to_string(i) + ".flv";
        const std::string body = segments[static_cast<size_t>(i) % segments.size()];
        server.ServeSequence(path, {HttpResponse::Text(body, "video/x-flv").ResetAfter(body.size() / 2).AcceptRanges(),
                                    HttpResponse::Text(body, "video/x-flv").AcceptRanges()});
    }
    const std::string cut = saves.File("cut");
    std::filesystem::create_directories(cut);
    const Outcome run = Get({"--save-folder", cut, server.Url(sample.path)});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(JoinPath(cut, sample.title + ".flv")),
              ReadFileBytes(JoinPath(whole, sample.title + ".flv")));
    int resumed = 0;
    for (const demo::HttpRequest& request : server.Requests()) {
        resumed += request.path.rfind("/flv/", 0) == 0 && request.Header("Range").rfind("bytes=", 0) == 0;
    }
    EXPECT_EQ(resumed, sample.segmentCount);
}

// The decoder set-ups (AVC sequence headers, AAC configs) among the tags of an FLV file; -1 when it is no FLV.
int SetUpTags(const std::string& flv) {
    if (flv.size() < 13 || flv.compare(0, 3, "FLV") != 0) {
        return -1;
    }
    int count = 0;
    for (size_t at = 13; at + 11 + 2 <= flv.size();) {
        const auto byte = [&](size_t i) { return static_cast<uint8_t>(flv[at + i]); };
        const size_t size = size_t{byte(1)} << 16 | size_t{byte(2)} << 8 | byte(3);
        const int type = byte(0) & 0x1F;
        count += (type == 9 && (byte(11) & 0x0F) == 7 && byte(12) == 0) ||
                 (type == 8 && (byte(11) >> 4) == 10 && byte(12) == 0);
        at += 11 + size + 4;
    }
    return count;
}

// The joined video of segments that share one set-up carries it once, so a stream copy into MKV or MP4 (or a player)
// sees one video and one audio stream and the result reads back without an error.
TEST_F(QuorbelGet, JoinedVideoKeepsOneDecoderSetUpAndRemuxesCleanly) {
    if (!InstallRealSample(1.5) || !testing::HaveProgram("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg is needed";
    }
    const demo::DemoPage& sample = demo::DemoPages().front();
    ASSERT_EQ(Get({server.Url(sample.path)}).status, 0);
    const std::string flv = saves.File(sample.title + ".flv");
    const std::string segment = ReadFileBytes(temp.File("segment0.flv"));
    if (SetUpTags(segment) != 2) {
        GTEST_SKIP() << "ffmpeg made no H.264 and AAC";
    }
    EXPECT_EQ(SetUpTags(ReadFileBytes(flv)), 2);
    for (const std::string container : {"mkv", "mp4"}) {
        SCOPED_TRACE(container);
        const std::string copy = temp.File("copy." + container);
        std::string messages;
        EXPECT_EQ(testing::RunProgram({"ffmpeg", "-v", "error", "-y", "-i", flv, "-c", "copy", copy}, &messages), 0);
        EXPECT_EQ(messages, "");
        EXPECT_EQ(testing::RunProgram({"ffmpeg", "-v", "error", "-i", copy, "-f", "null", "-"}, &messages), 0);
        EXPECT_EQ(messages, "");
    }
}

// Two copies at once, as the window and a shell or two shells run them, with one TEMP: each keeps its working files
// to itself, so each video is the one a copy alone saves, and nothing of theirs is left in TEMP.
TEST_F(QuorbelGet, TwoRunsSharingTempEachSaveTheirOwnVideo) {
    AddVideo("1", CommentFile({{"1", "x"}}));
    AddVideo("2", CommentFile({{"1", "y"}}));
    server.Serve("/seg/1.flv", HttpResponse::Text(demo::SyntheticFlv(60, 3), "video/x-flv"));
    server.Serve("/seg/2.flv", HttpResponse::Text(demo::SyntheticFlv(60, 7), "video/x-flv"));
    const auto folder = [this](const std::string& name) {
        std::filesystem::create_directories(saves.File(name));
        return saves.File(name);
    };
    const std::string video = testing::kTitle + ".flv";
    ASSERT_EQ(Get({"--save-folder", folder("alone1"), PageUrl("1")}).status, 0);
    ASSERT_EQ(Get({"--save-folder", folder("alone2"), PageUrl("2")}).status, 0);

    // Slow enough that the two transfers overlap.
    server.SetRateLimit(40 * 1024);
    Outcome first;
    std::thread other([&] { first = Get({"--save-folder", folder("together1"), PageUrl("1")}); });
    const Outcome second = Get({"--save-folder", folder("together2"), PageUrl("2")});
    other.join();

    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(ReadFileBytes(JoinPath(saves.File("together1"), video)),
              ReadFileBytes(JoinPath(saves.File("alone1"), video)));
    EXPECT_EQ(ReadFileBytes(JoinPath(saves.File("together2"), video)),
              ReadFileBytes(JoinPath(saves.File("alone2"), video)));
    for (const auto& entry : std::filesystem::directory_iterator(temp.Path())) {
        EXPECT_EQ(entry.path().filename().string().rfind("quorbel-", 0), std::string::npos) << entry.path();
    }
}

// Links that another user could plant in the shared TEMP under the working files' names lead nowhere.
TEST_F(QuorbelGet, LinksPlantedInTempChangeNothing) {
    AddVideo("3", CommentFile({{"1", "x"}}));
    const std::string victim = temp.Write("victim", "not yours");
    for (const char* name : {"tivokflvtmp0.flv", "tivokdynamictemp.xml", "tivokflvtmp.sh"}) {
        ASSERT_EQ(::symlink(victim.c_str(), temp.File(name).c_str()), 0) << name;
    }

    const Outcome run = Get({PageUrl("3")});

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(victim), "not yours");
    EXPECT_TRUE(PathExists(saves.File(testing::kTitle + ".flv"))) << run.out;
}

TEST_F(QuorbelGet, AnyFailedPageMakesTheStatusOne) {
    AddVideo("6", CommentFile({{"1", "x"}}));
    const Outcome run = Get({"--no-video", PageUrl("6"), PageUrl("404"), "not an address"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(PathExists(saves.File(testing::kTitle + ".xml.ssa")));
    EXPECT_NE(run.err.find(": url解析出错，不能被添加，请检查服务器IP设置以及地址栏填写是否有误！\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(": 插入姿势不对\n"), std::string::npos) << run.err;
}

// A transfer that breaks for good is told on standard error in the window's Chinese words; libcurl's own text is
// only in the log's "网络错误：" line.
TEST_F(QuorbelGet, NetworkFailuresAreToldInChinese) {
    struct Case {
        const char* name;
        std::string path;  // what fails; the page 31 is there
        HttpResponse response;
        std::string told;  // the whole failure message, none to leave it to the wording
    };
    AddVideo("31", CommentFile({{"1", std::string(4000, 'x')}}));
    const std::vector<Case> cases = {
        {"page refused", "/v/av31/", HttpResponse::Refuse(), "服务器没有回应就断开了连接。"},
        {"page always cut", "/v/av31/", HttpResponse::Text(std::string(4000, 'x')).ResetAfter(2000), ""},
        {"play-info always cut", "/v_play.php", HttpResponse::Text(std::string(4000, 'x')).ResetAfter(2000), ""},
        {"comment file missing", "/newflvplayer/xmldata/31/comment_on.xml", HttpResponse::Status(404, "gone"),
         "服务器返回了错误 404，没有给出文件。"},
        {"comment file cut", "/newflvplayer/xmldata/31/comment_on.xml",
         HttpResponse::Text(CommentFile({{"1", std::string(4000, 'x')}}), "text/xml").ResetAfter(200), ""},
    };
    for (const Case& c : cases) {
        AddVideo("31", CommentFile({{"1", std::string(4000, 'x')}}));
        server.Serve(c.path, c.response);
        const Outcome run = Get({"--no-video", PageUrl("31")});

        EXPECT_EQ(run.status, 1) << c.name;
        const size_t logged = run.out.find("网络错误：");
        ASSERT_NE(logged, std::string::npos) << c.name << "\n" << run.out;
        const size_t from = logged + std::string("网络错误：").size();
        // The line goes on with the Chinese sentence and the address: "网络错误：TEXT：句子（ADDRESS）".
        const std::string curlText =
            run.out.substr(from, std::min(run.out.find("：", from), run.out.find('\n', from)) - from);
        ASSERT_FALSE(curlText.empty()) << c.name;
        EXPECT_NE(run.out.find("（http://", from), std::string::npos) << c.name << "\n" << run.out;
        EXPECT_EQ(run.err.find(curlText), std::string::npos) << c.name << "\n" << run.err;
        const std::string told = c.told.empty() ? TransferFaultText(curlText) : c.told;
        EXPECT_NE(run.err.find(": " + told + "\n"), std::string::npos) << c.name << "\n" << run.err;
    }
}

// A page or a play-info document that a reset cuts off once is fetched again, as the comment file and the segments
// are, and the task finishes.
TEST_F(QuorbelGet, PageAndPlayInfoCutOffOnceAreFetchedAgain) {
    AddVideo("32", CommentFile({{"1", "x"}}));
    const std::string page = "<html><head><title>" + testing::kTitleGbk +
                             "</title></head>\n<body><table><tr><td><a href=\"/\">\xD6\xF7\xD2\xB3</a></td></tr>\n" +
                             std::string(3000, ' ') + "\n<embed src=\"/newflvplayer/player.swf?id=32\"></embed>\n";
    server.ServeSequence("/v/av32/", {HttpResponse::Text(page).ResetAfter(page.size() / 2), HttpResponse::Text(page)});
    const std::string playInfo = "<?xml version=\"1.0\"?>\n<video>" + std::string(3000, ' ') +
                                 "\n<durl><url><![CDATA[" + server.Url("/seg/32.flv") + "]]></url></durl></video>\n";
    server.ServeSequence("/v_play.php", {HttpResponse::Text(playInfo, "text/xml").ResetAfter(playInfo.size() / 2),
                                         HttpResponse::Text(playInfo, "text/xml")});

    const Outcome run = Get({PageUrl("32")});

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(server.RequestCount("/v/av32/"), 2);
    EXPECT_EQ(server.RequestCount("/v_play.php"), 2);
    EXPECT_TRUE(PathExists(saves.File(testing::kTitle + ".flv"))) << run.out;
    EXPECT_TRUE(PathExists(saves.File(testing::kTitle + ".xml.ssa"))) << run.out;
}

// A folder typed on the command line is the shell's, not the videos folder that a relative folder of the settings
// file is taken from.
TEST_F(QuorbelGet, RelativeSaveFolderIsTakenFromTheShellsFolder) {
    AddVideo("7", CommentFile({{"1", "x"}}));
    ASSERT_EQ(std::system(("mkdir -p '" + saves.File("sub") + "'").c_str()), 0);
    const Outcome run = Get({"--server", server.HostAndPort(), "--play-info-host", server.HostAndPort(),
                             "--save-folder", "sub", "--no-video", PageUrl("7")},
                            false, saves.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(PathExists(saves.File("sub/" + testing::kTitle + ".xml.ssa"))) << run.out;
}

// With neither --save-folder nor a settings file to name a save folder, files land where the command was typed.
TEST_F(QuorbelGet, WithNoSaveFolderNamedFilesLandInTheCurrentFolder) {
    const std::string programFolder = std::filesystem::path(QUORBEL_GET_PROGRAM).parent_path().string();
    if (PathExists(programFolder + "/tivok.conf")) {
        GTEST_SKIP() << "a settings file beside the program names the save folder";
    }
    AddVideo("8", CommentFile({{"1", "x"}}));
    ASSERT_EQ(std::system(("mkdir -p '" + saves.File("here") + "'").c_str()), 0);
    const Outcome run =
        Get({"--server", server.HostAndPort(), "--play-info-host", server.HostAndPort(), "--no-video", PageUrl("8")},
            false, saves.File("here"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(PathExists(saves.File("here/" + testing::kTitle + ".xml.ssa"))) << run.out;
}

TEST_F(QuorbelGet, UsageErrorsExitWithTwo) {
    const std::vector<std::vector<std::string>> usageErrors = {{},
                                                               {"--frobnicate", "http://x/"},
                                                               {"--server"},
                                                               {"--layout", "fancy", "http://x/"},
                                                               {"--container", "avi", "http://x/"},
                                                               {"--connections", "0", "http://x/"},
                                                               {"--connections", "17", "http://x/"},
                                                               {"--max-comment-mib", "0", "http://x/"},
                                                               {"--max-comment-mib", "x", "http://x/"}};
    for (const auto& arguments : usageErrors) {
        const Outcome run = Get(arguments, false);
        EXPECT_EQ(run.status, 2) << (arguments.empty() ? "" : arguments[0]);
        EXPECT_NE(run.err.find("quorbel-get: "), std::string::npos);
    }
    const Outcome help = Get({"--help"}, false);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: quorbel-get", 0), 0u);
}

// A title that would make a hidden file (or none at all) gives the time-stamp name of a name the file system refuses.
TEST_F(QuorbelGet, TitlesThatMakeHiddenFilesGetTheTimeStampName) {
    const std::vector<std::string> titles = {"", ".", "..", ".profile"};
    for (size_t i = 0; i < titles.size(); ++i) {
        SCOPED_TRACE("title \"" + titles[i] + "\"");
        const std::string id = std::to_string(20 + i);
        AddVideoTitled(id, titles[i]);
        const std::string folder = saves.File("t" + id);
        std::filesystem::create_directories(folder);

        const Outcome run = Get({"--no-video", "--save-folder", folder, PageUrl(id)});

        EXPECT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> names = NamesIn(folder);
        ASSERT_EQ(names.size(), 2u) << ::testing::PrintToString(names);
        EXPECT_EQ(names[0].front(), '(') << names[0];
        EXPECT_EQ(names[1], names[0] + ".ssa");
        EXPECT_TRUE(names[0].ends_with(").xml")) << names[0];
        EXPECT_NE(run.out.find("Warning: file " + JoinPath(folder, titles[i] + ".xml") + " cannot be created..."),
                  std::string::npos)
            << run.out;
    }
}

// Pages of one title queued at once are saved within a second or two, so that their stamped names coincide: each
// task still finishes, under a name of its own. The stamped names of the coming minutes are taken beforehand, as
// the earlier tasks of the same second would have taken them, so every task after the first needs a counter.
TEST_F(QuorbelGet, OneTitleQueuedManyTimesAtOnceGivesDistinctFiles) {
    constexpr int kTasks = 6;
    std::vector<std::string> urls = {"--no-video"};
    for (int i = 0; i < kTasks; ++i) {
        const std::string id = std::to_string(40 + i);
        AddVideoTitled(id, "Same");
        urls.push_back(PageUrl(id));
    }
    const std::time_t now = std::time(nullptr);
    for (std::time_t second = now; second < now + 240; ++second) {
        saves.Write("Same(" + RenameStamp(second) + ").xml", "earlier");
    }
    const size_t planted = NamesIn(saves.Path()).size();

    const Outcome run = Get(urls);

    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> saved;
    for (const std::string& name : NamesIn(saves.Path())) {
        if (name.ends_with(".xml.ssa")) {
            saved.push_back(name.substr(0, name.size() - 4));
        }
    }
    ASSERT_EQ(saved.size(), static_cast<size_t>(kTasks)) << ::testing::PrintToString(NamesIn(saves.Path()));
    EXPECT_EQ(NamesIn(saves.Path()).size(), planted + 2 * kTasks);
    for (const std::string& name : saved) {
        const bool counted = name.find(")(") != std::string::npos && name.ends_with(").xml");
        EXPECT_TRUE(name == "Same.xml" || counted) << name;
        EXPECT_EQ(ReadFileBytes(saves.File(name)).find("earlier"), std::string::npos) << name;
        EXPECT_NE(run.out.find("\n转换好的字幕文件已保存至" + saves.File(name) + ".ssa\n"), std::string::npos) << name;
    }
}

// Whatever already has the name of one of the task's files, a file or a symlink that points nowhere, stays as it is
// and nothing is written through it: the task's files take the name with the time stamp.
TEST_F(QuorbelGet, FilesInTheWayStayAndTheTaskTakesANewName) {
    const std::string outside = saves.File("outside");
    std::filesystem::create_directories(outside);
    const struct {
        std::string name;  // in the save folder, after the title
        bool link;         // a symlink to a missing file outside, else a file of someone else's
        bool comments;     // the comment file and its subtitle file take the new name, else the video does
    } cases[] = {
        {".xml.ssa", false, true}, {".xml", true, true},   {".xml.ssa", true, true},
        {".flv", true, false},     {".mkv", false, false}, {".mkv.part", false, false},
    };
    AddVideo("30", CommentFile({{"1", "x"}}));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name + (c.link ? " symlink" : " file"));
        const std::string folder = saves.File("f" + std::to_string(i));
        std::filesystem::create_directories(folder);
        const std::string planted = JoinPath(folder, testing::kTitle + c.name);
        const std::string target = JoinPath(outside, "target" + std::to_string(i));
        if (c.link) {
            std::filesystem::create_symlink(target, planted);
        } else {
            std::ofstream(planted) << "someone else's\n";
        }

        const Outcome run = Get({"--container", "mkv", "--save-folder", folder, PageUrl("30")});

        // The remux may fail on the built-in segments' codec, which keeps the FLV and makes the status 1.
        const bool remuxFailed = run.out.find("\n转换为MKV失败，保留FLV文件: ") != std::string::npos;
        EXPECT_EQ(run.status, remuxFailed ? 1 : 0) << run.err;
        if (c.link) {
            EXPECT_TRUE(std::filesystem::is_symlink(planted));
            EXPECT_FALSE(PathExists(target));
        } else {
            EXPECT_EQ(ReadFileBytes(planted), "someone else's\n");
        }
        EXPECT_NE(run.out.find("Warning: file " + planted + " is exsit..."), std::string::npos) << run.out;
        const std::string comments =
            c.comments ? OnlyName(folder, testing::kTitle + "(", ".xml") : testing::kTitle + ".xml";
        if (comments.empty()) {
            ADD_FAILURE() << ::testing::PrintToString(NamesIn(folder));
            continue;
        }
        EXPECT_EQ(EventLines(ScriptText(ReadFileBytes(JoinPath(folder, comments + ".ssa")))).size(), 1u);
        if (!c.comments) {
            // The remux may fail on the built-in segments' codec and keep the FLV; either way under the new name.
            EXPECT_NE(OnlyName(folder, testing::kTitle + "(", ".flv") + OnlyName(folder, testing::kTitle + "(", ".mkv"),
                      "")
                << ::testing::PrintToString(NamesIn(folder));
        }
    }
    EXPECT_TRUE(NamesIn(outside).empty());
}

// The comments that stay on screen end 1000 days in, as the subtitle file says; in the MKV's track they end with the
// video, so that players see the video's length.
TEST_F(QuorbelGet, MkvLastsAsLongAsItsVideo) {
    if (!testing::HaveProgram("ffmpeg") || !testing::HaveProgram("ffprobe")) {
        GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    }
    ASSERT_TRUE(InstallRealSample(2));
    // The stress page: among its comments are still ones that never end.
    const auto& pages = demo::DemoPages();
    const demo::DemoPage& sample =
        *std::find_if(pages.begin(), pages.end(), [](const demo::DemoPage& page) { return page.path == "/v/av1005/"; });
    std::map<std::string, std::string> scripts;
    for (const std::string container : {"flv", "mkv"}) {
        const std::string folder = saves.File(container);
        std::filesystem::create_directories(folder);
        const Outcome run = Get({"--container", container, "--save-folder", folder, server.Url(sample.path)});
        ASSERT_EQ(run.status, 0) << run.err;
        scripts[container] = ReadFileBytes(JoinPath(folder, sample.title + ".xml.ssa"));
    }
    // The same events (the title line names the folder), the still ones ending 1000 days in.
    const std::vector<std::string> events = EventLines(ScriptText(scripts["flv"]));
    EXPECT_TRUE(EventLines(ScriptText(scripts["mkv"])) == events);
    EXPECT_TRUE(std::any_of(events.begin(), events.end(),
                            [](const std::string& event) { return event.find(",24000:") != std::string::npos; }));

    const double video = ContainerSeconds(JoinPath(saves.File("flv"), sample.title + ".flv"));
    const double mkv = ContainerSeconds(JoinPath(saves.File("mkv"), sample.title + ".mkv"));
    EXPECT_NEAR(video, sample.segmentCount * 2.0, 0.5);
    EXPECT_NEAR(mkv, video, 0.5);
}

// Segments large enough to come in parts (about 5.5 MB each), served at a pace that leaves connections time to share
// them.
class QuorbelGetRanges : public QuorbelGet {
  protected:
    void InstallLargeSegments(bool ranges) {
        for (int i = 0; i < 3; ++i) {
            segments_.push_back(demo::SyntheticFlv(600, i));
        }
        demo::InstallDemoSite(server, segments_, {}, {.ranges = ranges});
        server.SetRateLimit(8 << 20);
    }

    // The video of the page saved into a folder of its own by a run with the arguments.
    std::string VideoOf(const demo::DemoPage& page, const std::string& folder, std::vector<std::string> arguments) {
        const std::string into = saves.File(folder);
        std::filesystem::create_directories(into);
        arguments.insert(arguments.end(), {"--save-folder", into, server.Url(page.path)});
        const Outcome run = Get(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        return ReadFileBytes(JoinPath(into, page.title + ".flv"));
    }

    // The Range headers of the requests for the page's segments, in the order they came ("" for none).
    std::vector<std::string> SegmentRanges(const demo::DemoPage& page) {
        std::vector<std::string> ranges;
        for (const demo::HttpRequest& request : server.Requests()) {
            if (request.path.starts_with("/flv/" + page.videoId + "/")) {
                ranges.push_back(request.Header("Range"));
            }
        }
        return ranges;
    }

    static const demo::DemoPage& PageOf(const std::string& id) {
        for (const demo::DemoPage& page : demo::DemoPages()) {
            if (page.videoId == id) {
                return page;
            }
        }
        throw std::logic_error("no page " + id);
    }

    std::vector<std::string> segments_;
};

// "bytes=FIRST-LAST" of a part; none for a request of the whole body or of the rest.
std::optional<std::pair<uint64_t, uint64_t>> PartAsked(const std::string& range) {
    unsigned long long first = 0;
    unsigned long long last = 0;
    if (std::sscanf(range.c_str(), "bytes=%llu-%llu", &first, &last) != 2) {
        return std::nullopt;
    }
    return std::pair<uint64_t, uint64_t>{first, last};
}

// One segment (the direct-address page) and four (the sample page) with more connections than segments: the idle
// connections take parts of the segments, and the video is byte for byte the one a single connection saves.
TEST_F(QuorbelGetRanges, PartsOverSeveralConnectionsMakeTheSameVideo) {
    InstallLargeSegments(true);
    for (const auto& [id, connections] : {std::pair{"1004", "4"}, {"1001", "6"}}) {
        SCOPED_TRACE(id);
        const demo::DemoPage& page = PageOf(id);
        const std::string whole = VideoOf(page, std::string("whole") + id, {});
        const size_t before = SegmentRanges(page).size();
        const std::string parts = VideoOf(page, std::string("parts") + id, {"--connections", connections});
        ASSERT_FALSE(whole.empty());
        EXPECT_TRUE(parts == whole) << parts.size() << " bytes against " << whole.size();
        const std::vector<std::string> ranges = SegmentRanges(page);
        const auto inParts = std::count_if(ranges.begin() + static_cast<ptrdiff_t>(before), ranges.end(),
                                           [](const std::string& range) { return PartAsked(range).has_value(); });
        EXPECT_GE(inParts, 1);
        // Every part is a MiB at least, but for a segment's tail.
        const auto lastBytes = [&](const auto& part) {
            return std::any_of(segments_.begin(), segments_.end(),
                               [&](const std::string& segment) { return part.second + 1 == segment.size(); });
        };
        EXPECT_TRUE(std::all_of(ranges.begin() + static_cast<ptrdiff_t>(before), ranges.end(), [&](const auto& range) {
            const auto part = PartAsked(range);
            return !part || part->second - part->first + 1 >= (1u << 20) || lastBytes(*part);
        }));
    }
}

// A segment longer than a MiB but shorter than two comes over two connections: one keeps its first MiB, the other
// takes the rest, as a downloader of 1 MiB pieces fetches it.
TEST_F(QuorbelGetRanges, SegmentOfLessThanTwoMibStillComesInTwoParts) {
    const size_t perFrame = demo::SyntheticFlv(2, 0).size() - demo::SyntheticFlv(1, 0).size();
    segments_.push_back(demo::SyntheticFlv(static_cast<int>((size_t{3} << 19) / perFrame), 0));
    const std::string& body = segments_.front();
    ASSERT_GT(body.size(), size_t{1} << 20);
    ASSERT_LT(body.size(), size_t{2} << 20);
    demo::InstallDemoSite(server, segments_, {}, {.ranges = true});
    server.SetRateLimit(2 << 20);
    const demo::DemoPage& page = PageOf("1004");
    const std::string whole = VideoOf(page, "whole", {});
    const size_t before = SegmentRanges(page).size();
    const std::string parts = VideoOf(page, "parts", {"--connections", "2"});
    EXPECT_TRUE(parts == whole) << parts.size() << " bytes against " << whole.size();
    std::vector<std::string> ranges = SegmentRanges(page);
    ranges.erase(ranges.begin(), ranges.begin() + static_cast<ptrdiff_t>(before));
    EXPECT_TRUE(std::any_of(ranges.begin(), ranges.end(), [&](const std::string& range) {
        const auto part = PartAsked(range);
        return part && part->first == (1u << 20) && part->second + 1 == body.size();
    })) << "no connection took the segment's tail after its first MiB";
}

// A part cut off midway is asked for again from its own first missing byte, and the video is still the whole one.
TEST_F(QuorbelGetRanges, PartCutOffResumesFromItsOwnBytes) {
    InstallLargeSegments(true);
    const demo::DemoPage& page = PageOf("1004");
    const std::string whole = VideoOf(page, "whole", {});
    const std::string& body = segments_.front();
    constexpr uint64_t kCut = 300000;
    // The first request is the segment's own; the second, the first part another connection takes, breaks.
    server.ServeSequence("/flv/1004/0.flv", {HttpResponse::Text(body, "video/x-flv").AcceptRanges(),
                                             HttpResponse::Text(body, "video/x-flv").AcceptRanges().ResetAfter(kCut),
                                             HttpResponse::Text(body, "video/x-flv").AcceptRanges()});
    const size_t before = SegmentRanges(page).size();
    const std::string parts = VideoOf(page, "parts", {"--connections", "3"});
    EXPECT_TRUE(parts == whole) << parts.size() << " bytes against " << whole.size();
    std::vector<std::string> ranges = SegmentRanges(page);
    ranges.erase(ranges.begin(), ranges.begin() + static_cast<ptrdiff_t>(before));
    ASSERT_GE(ranges.size(), 3u);
    const auto cut = PartAsked(ranges[1]);
    ASSERT_TRUE(cut) << ranges[1];
    EXPECT_TRUE(std::any_of(ranges.begin() + 2, ranges.end(),
                            [&](const std::string& range) {
                                const auto part = PartAsked(range);
                                return part && part->first == cut->first + kCut;
                            }))
        << "no request resumed the part at byte " << cut->first + kCut;
}

// A server that sends every segment whole: each segment comes over one connection, with one request and no Range.
TEST_F(QuorbelGetRanges, ServerWithoutRangesGetsWholeSegments) {
    InstallLargeSegments(false);
    for (const std::string id : {"1004", "1001"}) {
        SCOPED_TRACE(id);
        const demo::DemoPage& page = PageOf(id);
        const std::string whole = VideoOf(page, "whole" + id, {});
        const size_t before = SegmentRanges(page).size();
        const std::string parts = VideoOf(page, "parts" + id, {"--connections", "6"});
        EXPECT_TRUE(parts == whole) << parts.size() << " bytes against " << whole.size();
        const std::vector<std::string> ranges = SegmentRanges(page);
        EXPECT_EQ(ranges.size() - before, static_cast<size_t>(page.segmentCount));
        EXPECT_TRUE(std::all_of(ranges.begin(), ranges.end(), [](const std::string& range) { return range.empty(); }));
    }
}

// Segments are joined as they arrive, in order: with the first segment held back, the later ones wait on disk, and
// the video is byte for byte the one a single connection saves, also when a segment is cut off and resumed.
TEST_F(QuorbelGetRanges, SegmentsArrivingOutOfOrderJoinIntoTheSameVideo) {
    InstallLargeSegments(true);
    const demo::DemoPage& page = PageOf("1001");
    const std::string whole = VideoOf(page, "whole", {});
    ASSERT_FALSE(whole.empty());
    const std::string& first = segments_.front();
    const std::string& last = segments_[static_cast<size_t>(page.segmentCount - 1) % segments_.size()];
    const std::string lastPath = "/flv/1001/" + std::to_string(page.segmentCount - 1) + ".flv";
    for (const std::string connections : {"2", "4"}) {
        SCOPED_TRACE(connections);
        server.Serve("/flv/1001/0.flv", HttpResponse::Text(first, "video/x-flv").AcceptRanges().Drip(2 << 20));
        server.ServeSequence(lastPath,
                             {HttpResponse::Text(last, "video/x-flv").AcceptRanges().ResetAfter(last.size() / 3),
                              HttpResponse::Text(last, "video/x-flv").AcceptRanges()});
        const std::string joined = VideoOf(page, "slow first " + connections, {"--connections", connections});
        EXPECT_TRUE(joined == whole) << joined.size() << " bytes against " << whole.size();
    }
}

// The earlier segments are joined, and their files gone, while a later one is still arriving; a Ctrl+C then leaves
// no half-joined video behind.
TEST_F(QuorbelGetRanges, EarlierSegmentsAreJoinedWhileALaterOneArrives) {
    InstallLargeSegments(true);
    const demo::DemoPage& page = PageOf("1001");
    const int last = page.segmentCount - 1;
    const std::string& body = segments_[static_cast<size_t>(last) % segments_.size()];
    server.Serve("/flv/1001/" + std::to_string(last) + ".flv",
                 HttpResponse::Text(body, "video/x-flv").AcceptRanges().StallAfter(body.size() / 2));
    const pid_t child = fork();
    if (child == 0) {
        const std::string host = server.HostAndPort();
        const std::string url = server.Url(page.path);
        execl(QUORBEL_GET_PROGRAM, QUORBEL_GET_PROGRAM, "--server", host.c_str(), "--play-info-host", host.c_str(),
              "--save-folder", saves.Path().c_str(), "--connections", "2", url.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto segmentFile = [this](int index) {
        const std::string name = "tivokflvtmp" + std::to_string(index) + ".flv";
        for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.Path())) {
            if (entry.path().filename() == name) {
                return true;
            }
        }
        return false;
    };
    bool firstSeen = false;
    const bool joinedEarly = testing::WaitForFolder(temp.Path(), [&] {
        firstSeen = firstSeen || segmentFile(0);
        return firstSeen && !segmentFile(0) && segmentFile(last);
    });
    EXPECT_TRUE(joinedEarly) << "the first segment stayed until the last one was whole";
    ASSERT_EQ(kill(child, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
    EXPECT_FALSE(PathExists(saves.File(page.title + ".flv")));
}

// A segment that fails its check after the ones before it were joined fails the task: no video is left, neither
// half-joined under its name nor re-encoded.
TEST_F(QuorbelGetRanges, SegmentBrokenMidwayLeavesNothingHalfJoined) {
    InstallLargeSegments(true);
    const demo::DemoPage& page = PageOf("1001");
    std::string spliced = segments_[1];
    spliced.erase(spliced.size() / 2, 37);
    // The broken segment comes last, so that the first is joined before it is checked.
    server.Serve("/flv/1001/1.flv", HttpResponse::Text(spliced, "video/x-flv").AcceptRanges().Drip(2 << 20));
    for (const std::string connections : {"1", "4"}) {
        SCOPED_TRACE(connections);
        const std::string into = saves.File("broken " + connections);
        std::filesystem::create_directories(into);
        const Outcome run = Get({"--connections", connections, "--save-folder", into, server.Url(page.path)});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_FALSE(PathExists(JoinPath(into, page.title + ".flv")));
        EXPECT_FALSE(PathExists(JoinPath(into, page.title + ".mpg")));
    }
}

}  // namespace
}  // namespace quorbel
