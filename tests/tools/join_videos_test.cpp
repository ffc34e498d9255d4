// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/join_videos.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/paths.h"
#include "platform/reencode_script.h"
#include "tests/support/convert_fixture.h"
#include "tests/support/flv_test_files.h"
#include "tests/support/recording_window.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/comment_files.h"

namespace quorbel {
namespace {

using testing::CommentFile;
using testing::EventLines;
using testing::EventStarts;
using testing::ReadFileBytes;
using testing::ScriptText;

// A video of 25 frames a second whose tags span the given milliseconds: its last frame starts one spacing before.
std::string FlvOfLength(int milliseconds) {
    // One video tag (type 9) every 40 ms from 0 up to the length: 2000 ms gives 50 tags, the last
    // at 1960 ms.
    std::vector<testing::FlvTag> tags;
    for (int t = 0; t < milliseconds; t += 40) {
        tags.push_back({9, static_cast<uint32_t>(t), std::string(t == 0 ? "\x17" : "\x27", 1) + "frame"});
    }
    return testing::FlvFile(tags);
}

// "0:00:02.50" gives 0 × 3600 + 0 × 60 + 2.5 = 2.5 seconds.
double Seconds(const std::string& start) {  // "0:00:02.50"
    return std::stoi(start.substr(0, start.find(':'))) * 3600 + std::stoi(start.substr(start.find(':') + 1, 2)) * 60 +
           std::stod(start.substr(start.rfind(':') + 1));
}

class Join : public ::testing::Test {
  protected:
    // Scripts are not run: the replacement starter records each path and reports success. The
    // destructor replaces it again with an empty function.
    Join() : state(window, folder.Path()) {
        ReplaceScriptStarter([this](const std::string& path) {
            startedScripts.push_back(path);
            return true;
        });
    }
    ~Join() override { ReplaceScriptStarter({}); }

    int RunJoin(std::vector<std::string> videos) {
        // JoinVideos takes the request, with the session and the sources; below it returns 0 when
        // the join finishes or the dialog is cancelled and -1 when it is refused or fails.
        return JoinVideos(std::make_unique<JoinRequest>(JoinRequest{state, std::move(videos)}));
    }
    std::vector<std::string> Starts(const std::string& base) {
        // Start times of the events in the .ssa script written next to the output base.
        return EventStarts(EventLines(ScriptText(ReadFileBytes(base + ".ssa"))));
    }
    // Makes a small video with ffmpeg; false when it is not installed.
    bool MakeVideo(const std::string& name, const char* seconds, const char* format) {
        // The exit status of command -v shows whether ffmpeg is on the PATH.
        if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) {
            return false;
        }
        // Sine audio and a 25 fps test pattern of the given length; the file name is single-quoted
        // for the shell, and stdin comes from /dev/null so ffmpeg never waits for input.
        const std::string command = std::string("ffmpeg -v error -y -f lavfi -i sine=duration=") + seconds +
                                    " -f lavfi -i testsrc=size=64x48:rate=25:duration=" + seconds +
                                    " -map 0:a -map 1:v " + format + " '" + folder.File(name) + "' </dev/null";
        return std::system(command.c_str()) == 0;
    }

    // Members are built in order, so folder exists before tempEnv and state take its path.
    testing::TempFolder folder;
    // Job folders the join makes go under TEMP, so here they land in the test folder.
    testing::ScopedEnv tempEnv{"TEMP", folder.Path()};
    testing::RecordingWindow window;
    Session state;
    std::vector<std::string> startedScripts;
};

TEST_F(Join, FlvSourcesJoinTagByTagAndTheirCommentsFollow) {
    // a.flv spans 2000 ms (50 tags), b.flv 1000 ms (25 tags).
    const std::string a = folder.Write("a.flv", FlvOfLength(2000));
    const std::string b = folder.Write("b.flv", FlvOfLength(1000));
    folder.Write("a.xml", CommentFile({{"1", "in a"}}));
    folder.Write("b.xml", CommentFile({{"0.5", "in b"}}));
    const std::string out = folder.File("joined");
    // The recording window answers the next save dialog with this path, as if it had been chosen.
    window.QueueFileToSave(out);

    EXPECT_EQ(RunJoin({a, b}), 0);

    // The second source starts one frame after the first one's last frame: at 2 s.
    EXPECT_EQ(Starts(out), (std::vector<std::string>{"0:00:01.00", "0:00:02.50"}));
    std::string error;
    const auto tags = testing::ReadFlvTags(ReadFileBytes(out + ".mpg"), error);
    EXPECT_TRUE(error.empty()) << error;
    // One script-data tag (type 18) then 50 and 25 video tags, without a second header tag.
    ASSERT_EQ(tags.size(), 1u + 50 + 25);
    EXPECT_EQ(tags[0].type, 18);
    // b's last tag at 960 ms, moved by 2000 ms, ends at 2960 ms.
    EXPECT_EQ(tags.back().timestamp, 2960u);
    // FLV sources alone are joined directly, with no script started.
    EXPECT_TRUE(startedScripts.empty());
    EXPECT_EQ(window.Requests("message"),
              std::vector<std::string>{"message[OK,no owner] : 连接好的视频已保存至" + out +
                                       ".mpg\r\n转换好的字幕文件已保存至" + out + ".ssa\r\n"});
    const auto dialogs = window.Requests("save dialog");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_NE(dialogs[0].find(" | FLV Files (*.flv)|*.flv|All Files (*.*)|*.*||"), std::string::npos);
}

// Once a source must be re-encoded, the joined video is the concatenation of all sources, so each offset is the
// sum of the measured lengths before it, FLV sources included.
TEST_F(Join, MixedSourcesAreMeasuredAndReencodedByTheScript) {
    // Sources of 2 s, 1.5 s and 1 s, one FLV and two MPEG; any ffmpeg failure skips the test.
    if (!MakeVideo("a.flv", "2", "-c:v flv1 -c:a mp3 -ar 44100 -f flv") || !MakeVideo("b.mpg", "1.5", "-f mpeg") ||
        !MakeVideo("c.mpg", "1", "-f mpeg")) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    for (const char* name : {"a.xml", "b.xml", "c.xml"}) {
        // One comment at 0.5 s in each source gives expected starts 0.5, 2 + 0.5 = 2.5 and 2 + 1.5
        // + 0.5 = 4.0.
        folder.Write(name, CommentFile({{"0.5", name}}));
    }
    const std::string out = folder.File("joined");
    window.QueueFileToSave(out);

    EXPECT_EQ(RunJoin({folder.File("a.flv"), folder.File("b.mpg"), folder.File("c.mpg")}), 0);

    const auto starts = Starts(out);
    ASSERT_EQ(starts.size(), 3u);
    // Tolerances widen for later sources because more measured lengths add up in their offsets.
    EXPECT_NEAR(Seconds(starts[0]), 0.5, 0.011);
    EXPECT_NEAR(Seconds(starts[1]), 2.5, 0.1);
    EXPECT_NEAR(Seconds(starts[2]), 4.0, 0.15);
    // All re-encoding goes through one script, placed in a job folder under TEMP.
    ASSERT_EQ(startedScripts.size(), 1u);
    EXPECT_EQ(startedScripts[0].rfind(folder.Path() + "/quorbel-job-", 0), 0u) << startedScripts[0];
    EXPECT_TRUE(startedScripts[0].ends_with("/tivokflvtmp.sh")) << startedScripts[0];
    const std::string script = ReadFileBytes(startedScripts[0]);
    // Each source and the output appear single-quoted in the script.
    for (const char* name : {"a.flv", "b.mpg", "c.mpg", "joined.mpg"}) {
        EXPECT_NE(script.find("'" + folder.File(name) + "'"), std::string::npos) << name << "\n" << script;
    }
}

TEST_F(Join, AnEmptyListGivesAnEmptyVideoAndAScriptWithoutEvents) {
    const std::string out = folder.File("nothing");
    window.QueueFileToSave(out);
    // With no sources the join still succeeds: the .mpg is empty and the .ssa has an [Events]
    // section with no events.
    EXPECT_EQ(RunJoin({}), 0);
    EXPECT_TRUE(PathExists(out + ".mpg"));
    EXPECT_EQ(ReadFileBytes(out + ".mpg"), "");
    EXPECT_TRUE(Starts(out).empty());
    EXPECT_NE(ScriptText(ReadFileBytes(out + ".ssa")).find("[Events]"), std::string::npos);
}

TEST_F(Join, CancelledSaveDialogWritesNothing) {
    const std::string a = folder.Write("a.flv", FlvOfLength(200));
    // No path is queued, so the save dialog counts as cancelled: no message and no output.
    EXPECT_EQ(RunJoin({a}), 0);
    EXPECT_TRUE(window.Requests("message").empty());
    EXPECT_FALSE(PathExists(folder.File("a.flv.mpg")));
}

TEST_F(Join, RefusesAnOutputThatIsOneOfItsSources) {
    const std::string a = folder.Write("a.mpg", FlvOfLength(200));
    const std::string b = folder.Write("b.flv", FlvOfLength(200));
    // "a" would truncate a.mpg before reading it; "b.flv" names a source itself.
    for (const std::string& output : {folder.File("a"), folder.Path() + "/./b.flv"}) {
        window.ClearTranscript();
        window.QueueFileToSave(output);
        // Both outputs are refused with -1 and one message; the "/./" path is still seen as the
        // source b.flv.
        EXPECT_EQ(RunJoin({a, b}), -1);
        const auto messages = window.Requests("message");
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find("输出文件 " + output + " 与要连接的视频 "), std::string::npos) << messages[0];
    }
    // a.mpg keeps its bytes, so the refusal comes before any output is opened.
    EXPECT_EQ(ReadFileBytes(a), FlvOfLength(200));
    EXPECT_FALSE(PathExists(folder.File("b.flv.mpg")));
}

TEST_F(Join, SourcesThatCannotBeOpenedOrMeasuredEndTheJoin) {
    const std::string flv = folder.Write("a.flv", FlvOfLength(200));
    const std::string missing = folder.File("missing.flv");
    window.QueueFileToSave(folder.File("out1"));
    // A missing second source ends the join with one message naming it, and no .mpg is left
    // behind.
    EXPECT_EQ(RunJoin({flv, missing}), -1);
    const auto messages = window.Requests("message");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("message[OK,no owner] : 无法打开视频文件 " + missing + "：", 0), 0u) << messages[0];
    EXPECT_FALSE(PathExists(folder.File("out1.mpg")));

    // A source neither FLV nor anything FFmpeg reads ends the join before the script and the conversion.
    window.ClearTranscript();
    const std::string text = folder.Write("notes.mpg", "just some words, no video at all\n");
    window.QueueFileToSave(folder.File("out2"));
    // The unreadable source gives -1 without a message and without starting a script.
    EXPECT_EQ(RunJoin({flv, text}), -1);
    EXPECT_TRUE(window.Requests("message").empty());
    EXPECT_TRUE(startedScripts.empty());
    EXPECT_FALSE(PathExists(folder.File("out2.ssa")));
    // What was joined before the join ended would pass for the joined video.
    EXPECT_FALSE(PathExists(folder.File("out2.mpg")));

    window.ClearTranscript();
    // The output's folder does not exist, so creating the .mpg fails with a message naming it.
    window.QueueFileToSave(folder.File("no such folder/out3"));
    EXPECT_EQ(RunJoin({flv}), -1);
    ASSERT_EQ(window.Requests("message").size(), 1u);
    EXPECT_NE(window.Requests("message")[0].find("无法创建文件 " + folder.File("no such folder/out3.mpg")),
              std::string::npos);
}

TEST(CommentFileOfVideo, CutsAfterTheLastDot) {
    // The text after the last dot becomes "xml"; a name with no dot is replaced whole, giving just
    // "xml".
    const std::pair<const char*, const char*> cases[] = {
        {"/v/name.flv", "/v/name.xml"},
        {"/v/a.b.mp4", "/v/a.b.xml"},
        {"/v/视频.flv", "/v/视频.xml"},
        {"noextension", "xml"},
    };
    for (const auto& [video, comments] : cases) {
        EXPECT_EQ(CommentFileOfVideo(video), comments) << video;
    }
}

}  // namespace
}  // namespace quorbel
