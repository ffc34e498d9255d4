// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/video_download.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "app/session.h"
#include "components/flv_parse.h"
#include "demo/http_server.h"
#include "net/http_transfer_rules.h"
#include "platform/file_error.h"
#include "platform/paths.h"
#include "platform/reencode_script.h"
#include "platform/work_folder.h"
#include "settings/options_store.h"
#include "tests/support/browser_cache_entries.h"
#include "tests/support/flv_test_files.h"
#include "tests/support/recording_window.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace quorbel {
namespace {

using demo::HttpResponse;
using testing::FlvFile;
using testing::FlvTag;
using testing::ReadFileBytes;

// A segment of `tags` video tags of 1500 bytes each, so that it arrives in several 1024-byte blocks.
std::string Segment(int index, int tags = 6) {
    // Builds the tags first and lets FlvFile wrap them, so every segment has the same tag layout
    // and only the body letter differs between indexes.
    std::vector<FlvTag> list;
    for (int t = 0; t < tags; ++t) {
        // Type 9 is the FLV video tag. Timestamps step by 40, so six tags run from 0 to 200. Each
        // body repeats one letter chosen by index ('a' for 0, 'c' for 2), which lets a joined file
        // show which segment a tag came from.
        list.push_back({9, static_cast<uint32_t>(t * 40), std::string(1500, static_cast<char>('a' + index))});
    }
    return FlvFile(list);
}

// Reads back every progress value the window recorded, in the order it was shown.
std::vector<int> Progress(const testing::RecordingWindow& window) {
    std::vector<int> values;
    for (const std::string& line : window.Requests("progress: ")) {
        // substr(10) skips the ten characters of the "progress: " prefix, so the line "progress:
        // 33" gives 33.
        values.push_back(std::stoi(line.substr(10)));
    }
    return values;
}

// Each test gets its own TEMP, save and browser-cache folders, a demo HTTP server and a recording
// window, all wired into one Session. Members are built in declaration order, so state_ comes
// after everything it reads.
class VideoDownloadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Swaps in a starter that only records the script path and reports success, so re-encoding
        // scripts are inspected instead of run. TearDown puts the previous starter back.
        previousStarter_ = ReplaceScriptStarter([this](const std::string& path) {
            startedScripts_.push_back(path);
            return true;
        });
    }
    void TearDown() override { ReplaceScriptStarter(previousStarter_); }

    SiteConfig Site() const {
        SiteConfig site;
        site.connectTimeoutMs = 5000;
        // The short stall limit keeps the stalled attempt in TransferErrorsFollowTheRetryRule to a
        // fraction of a second.
        site.segmentStallTimeoutMs = 300;
        // Points cache lookups at cache_, where CachedFirstSegmentNeedsNoRequest plants its entry.
        site.browserCacheRoot = cache_.Path();
        return site;
    }

    // Serves the segments at /s/N.flv and returns their addresses.
    std::vector<std::string> ServeSegments(const std::vector<std::string>& bodies, const std::string& ext = "flv") {
        std::vector<std::string> urls;
        for (size_t i = 0; i < bodies.size(); ++i) {
            // The index gives each segment its own path, such as /s/0.flv and /s/1.flv, and ext
            // sets the extension the download sees.
            const std::string path = "/s/" + std::to_string(i) + "." + ext;
            // Every body is served as video/x-flv whatever its bytes are, the MPEG-TS and noise
            // bodies included.
            server_.Serve(path, HttpResponse::Text(bodies[i], "video/x-flv"));
            urls.push_back(server_.Url(path));
        }
        return urls;
    }

    // A one-second video of another kind than FLV (MPEG-TS, several 2048-byte blocks), made by ffmpeg; empty when
    // ffmpeg cannot make one here.
    std::string OtherVideo() const {
        const std::string made = temp_.File("clip.ts");
        const std::string command =
            "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25:duration=1 -f mpegts '" + made + "' </dev/null";
        // std::system gives 0 only when the shell ran ffmpeg and it succeeded. Stdin comes from
        // /dev/null, so ffmpeg never waits for input. Any failure yields the empty string that
        // callers skip on.
        return std::system(command.c_str()) == 0 ? made : std::string();
    }

    TaskRecord Task(std::vector<std::string> urls) const {
        TaskRecord task;
        task.saveFolder = save_.Path();
        // The name mixes non-ASCII text and a space, so target paths and the script's quoting are
        // tested with both.
        task.saveName = "视频 Name";
        task.partUrls = std::move(urls);
        return task;
    }

    testing::TempFolder temp_, save_, cache_;
    // Sets TEMP to temp_ for the fixture's lifetime, so the work and job folders the tests look
    // for sit inside temp_. It must follow temp_, whose path it reads.
    testing::ScopedEnv tempEnv_{"TEMP", temp_.Path()};
    ScriptStarter previousStarter_;
    std::vector<std::string> startedScripts_;
    demo::HttpServer server_;
    testing::RecordingWindow window_;
    // Built last, after window_, save_ and cache_, which its constructor and Site() read.
    Session state_{window_, save_.Path(), Site()};

    // The step over a run of the task; the task comes back as the step left it.
    int VideoDownloadStep(TaskRecord& task) {
        // The step works on a TaskRun holding the task. Copying run.task back lets a test see
        // renames the step made.
        TaskRun run{task};
        // Any result other than Ok maps to -1.
        const int result = quorbel::VideoDownloadStep(StepContextOf(state_), run).Ok() ? 0 : -1;
        task = run.task;
        return result;
    }
};

TEST_F(VideoDownloadTest, ProgressRangesFollowTheSegmentCount) {
    struct Case {
        int segments;
        std::vector<int> bounds;
    };
    // Each segment owns an equal slice of the bar, 100 divided by the count in whole numbers. Four
    // segments give 25 each and end at 100; three give 33 each and end at 99.
    for (const Case& c : {Case{4, {0, 25, 50, 75, 100}}, Case{3, {0, 33, 66, 99}}}) {
        SCOPED_TRACE(c.segments);
        // Cleared per case so the previous case's progress values are not read.
        window_.ClearTranscript();
        std::vector<std::string> bodies;
        for (int i = 0; i < c.segments; ++i) {
            bodies.push_back(Segment(i));
        }
        const std::string target = save_.File("joined" + std::to_string(c.segments) + ".flv");
        // BytesReceived counts over the whole session, so only the difference from here belongs to
        // this download.
        const uint64_t before = state_.reporting.BytesReceived();
        // The third argument is the cache setting. With 0, every segment is fetched from the
        // server, as CachedFirstSegmentNeedsNoRequest shows.
        ASSERT_EQ(DownloadVideo(StepContextOf(state_), target, 0, ServeSegments(bodies)), TransferResult::Ok);

        // Each segment's requests stay inside its range, rise steadily and pass through it.
        const std::vector<int> progress = Progress(window_);
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        for (int bound : c.bounds) {
            EXPECT_NE(std::find(progress.begin(), progress.end(), bound), progress.end()) << bound;
        }
        EXPECT_EQ(progress.back(), c.bounds.back());
        // Over 9000 bytes of tags per segment arrive in about nine 1024-byte blocks. At least
        // three values must therefore fall strictly inside each slice, showing progress within a
        // segment and not only at its ends.
        for (size_t i = 0; i + 1 < c.bounds.size(); ++i) {
            const auto inside = std::count_if(progress.begin(), progress.end(),
                                              [&](int p) { return p > c.bounds[i] && p < c.bounds[i + 1]; });
            EXPECT_GE(inside, 3) << "segment " << i;
        }

        uint64_t total = 0;
        for (const std::string& body : bodies) {
            total += body.size();
        }
        // Counts the segment bytes as served, headers included, not the size of the joined file.
        EXPECT_EQ(state_.reporting.BytesReceived() - before, total);
        std::string error;
        const std::vector<FlvTag> tags = testing::ReadFlvTags(ReadFileBytes(target), error);
        EXPECT_EQ(error, "");
        // The joined file has one type-18 script-data tag in front plus every video tag. Segment
        // headers are not repeated, so four segments give 25 tags.
        ASSERT_EQ(tags.size(), 1 + 6 * static_cast<size_t>(c.segments));
        EXPECT_EQ(tags[0].type, 18);
        // Timestamps carry on across segments. Each segment spans 240 (six tags 40 apart), so the
        // last tag of four segments is at 3 × 240 + 200 = 920 = 4 × 240 − 40.
        EXPECT_EQ(tags.back().timestamp, static_cast<uint32_t>(c.segments * 240 - 40));
        // Segments stay in TEMP under their fixed names.
        EXPECT_EQ(ReadFileBytes(JoinPath(WorkFolder(), "tivokflvtmp1.flv")), bodies[1]);
    }
}

TEST_F(VideoDownloadTest, OneSegmentThatIsNotFlvIsCopiedByteForByte) {
    const std::string made = OtherVideo();
    if (made.empty()) {
        GTEST_SKIP() << "ffmpeg cannot make a video here";
    }
    const std::string body = ReadFileBytes(made);
    const std::string target = save_.File("v.flv");
    // A single segment that is not FLV still succeeds, as a straight copy of the served bytes.
    ASSERT_EQ(DownloadVideo(StepContextOf(state_), target, 0, ServeSegments({body})), TransferResult::Ok);
    EXPECT_EQ(ReadFileBytes(target), body);
    // On this path the bar is left at 80, not carried on to 100.
    EXPECT_EQ(window_.LastProgress(), 80);
    // One segment needs no joining, so no re-encoding script is started.
    EXPECT_TRUE(startedScripts_.empty());

    // Bytes that are no video at all are nothing to play: no file is left under the video's name.
    std::string noise;
    // A fixed formula gives the same 3000 bytes on every run.
    for (int i = 0; i < 3000; ++i) {
        noise += static_cast<char>((i * 7919 + 13) % 251);
    }
    ASSERT_EQ(DownloadVideo(StepContextOf(state_), save_.File("noise.flv"), 0, ServeSegments({noise})),
              TransferResult::Failed);
    EXPECT_FALSE(std::filesystem::exists(save_.File("noise.flv")));
}

TEST_F(VideoDownloadTest, SecondSegmentNotFlvKeepsTheFirstAndStartsTheScript) {
    // A segment that is neither FLV nor a video fails the download.
    const std::string made = OtherVideo();
    if (made.empty()) {
        GTEST_SKIP() << "ffmpeg cannot make a video here";
    }
    const std::string first = Segment(0);
    // Only the middle one of the three segments is MPEG-TS; the third is FLV again.
    TaskRecord task = Task(ServeSegments({first, ReadFileBytes(made), Segment(2)}));
    // The step still succeeds. The FLV part is saved and the rest is left to the script.
    ASSERT_EQ(VideoDownloadStep(task), 0);

    const std::string target = save_.File("视频 Name.flv");
    EXPECT_NE(state_.reporting.LogText().find("FLV文件已保存至" + target + "\r\n"), std::string::npos);
    std::string error;
    const std::vector<FlvTag> tags = testing::ReadFlvTags(ReadFileBytes(target), error);
    EXPECT_EQ(error, "");
    // The seven tags are the script-data tag plus the six of segment 0, whose bodies are 'a's.
    // Nothing of segment 2 is joined after the non-FLV one.
    ASSERT_EQ(tags.size(), 7u);
    EXPECT_EQ(tags[0].type, 18);
    EXPECT_EQ(tags[1].body, std::string(1500, 'a'));

    // The script and the segments it re-encodes move into a folder of the script's own, which it removes last.
    ASSERT_EQ(startedScripts_.size(), 1u);
    const std::string script = startedScripts_.front();
    // The job folder is the script's own directory, everything before the last slash.
    const std::string jobFolder = script.substr(0, script.rfind('/'));
    // rfind(prefix, 0) == 0 is a starts-with test: the folder sits directly in TEMP with a
    // quorbel-job- name.
    EXPECT_EQ(jobFolder.rfind(temp_.Path() + "/quorbel-job-", 0), 0u) << jobFolder;
    EXPECT_EQ(NamePart(script), "tivokflvtmp.sh");
    std::vector<std::string> lines;
    const std::string text = ReadFileBytes(script);
    // Splits on newlines. Text after the last newline would be dropped, so a script ending in a
    // newline yields all its lines.
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        lines.push_back(text.substr(at, end - at));
    }
    const std::string seg = JoinPath(jobFolder, "tivokflvtmp");
    ASSERT_EQ(lines.size(), 10u) << text;
    for (int k = 0; k < 3; ++k) {
        const std::string source = seg + std::to_string(k) + ".flv";
        // Every segment is re-encoded from its copy in the job folder, the FLV ones too, each to a
        // .mpg beside its source.
        EXPECT_NE(lines[2 + k].find("-i '" + source + "' -c:v mpeg2video"), std::string::npos) << lines[2 + k];
        EXPECT_NE(lines[2 + k].find("-y '" + source + ".mpg'"), std::string::npos) << lines[2 + k];
    }
    // Names are single-quoted and follow --, so spaces and a leading dash are read only as parts
    // of file names.
    EXPECT_EQ(lines[5], "cat -- '" + seg + "0.flv.mpg' '" + seg + "1.flv.mpg' '" + seg + "2.flv.mpg' > all.mpg");
    EXPECT_NE(lines[6].find("-i all.mpg "), std::string::npos);
    // The re-encoded video keeps the save name, with .mpg instead of .flv, beside the FLV part.
    EXPECT_NE(lines[6].find("-y '" + save_.File("视频 Name.mpg") + "'"), std::string::npos) << lines[6];
    EXPECT_EQ(lines[7], "rm -f -- '" + seg + "0.flv.mpg' '" + seg + "1.flv.mpg' '" + seg + "2.flv.mpg' all.mpg");
    EXPECT_EQ(lines[8], "rm -f -- '" + script + "'");
    // The script changes to / before removing the job folder, so it never deletes the folder it
    // stands in.
    EXPECT_EQ(lines[9], "cd / && rm -rf -- '" + jobFolder + "'");
}

// Over several connections the FLV segments' bytes go straight into the video; when a later segment is not FLV, the
// re-encoding still finds every segment's file as it arrived, and the video keeps what one connection keeps.
TEST_F(VideoDownloadTest, SegmentNotFlvOverSeveralConnectionsLeavesEverySegmentFileForTheScript) {
    const std::string made = OtherVideo();
    if (made.empty()) {
        GTEST_SKIP() << "ffmpeg cannot make a video here";
    }
    // Forty-tag segments of about 60 KB each give several connections something to overlap on.
    const std::vector<std::string> bodies = {Segment(0, 40), ReadFileBytes(made), Segment(2, 40)};
    const std::vector<std::string> urls = ServeSegments(bodies);
    std::map<int, std::string> joined;
    // One pass uses a single connection and one uses three, over the same addresses.
    for (const int connections : {1, 3}) {
        SCOPED_TRACE(connections);
        DownloadOptions options;
        options.connections = connections;
        state_.options.Use(options);
        // Cleared on each pass so front() is this pass's script.
        startedScripts_.clear();
        const std::string target = save_.File("c" + std::to_string(connections) + ".flv");
        ASSERT_EQ(DownloadVideo(StepContextOf(state_), target, 0, urls), TransferResult::Ok);
        joined[connections] = ReadFileBytes(target);
        ASSERT_EQ(startedScripts_.size(), 1u);
        const std::string script = startedScripts_.front();
        const std::string seg = JoinPath(script.substr(0, script.rfind('/')), "tivokflvtmp");
        for (size_t k = 0; k < bodies.size(); ++k) {
            // Comparing with == inside EXPECT_TRUE keeps a mismatch from printing both bodies. FLV
            // segments must also be whole in the job folder, though their bytes went into the
            // video too.
            EXPECT_TRUE(ReadFileBytes(seg + std::to_string(k) + ".flv") == bodies[k]) << k;
        }
    }
    EXPECT_FALSE(joined[1].empty());
    // Three connections must give exactly the bytes that one connection gives.
    EXPECT_TRUE(joined[3] == joined[1]) << joined[3].size() << " bytes against " << joined[1].size();
}

TEST_F(VideoDownloadTest, CachedFirstSegmentNeedsNoRequest) {
    const std::string first = Segment(0);
    // The served first segment differs from the cached one, so the file in TEMP shows where it came from.
    const std::vector<std::string> urls = ServeSegments({Segment(2), Segment(1)});
    // Plants a browser-cache entry keyed by the first address that holds Segment(0).
    testing::PutCacheEntry(cache_.Path(), "x.default", "0A", testing::CacheEntry(4, "a,:" + urls[0], first));
    const std::string target = save_.File("cached.flv");
    // With cache setting 1, the first segment is looked for in the browser cache before any
    // request.
    ASSERT_EQ(DownloadVideo(StepContextOf(state_), target, 1, urls), TransferResult::Ok);

    // The cached segment is never requested; the second one is requested once.
    EXPECT_EQ(server_.RequestCount("/s/0.flv"), 0);
    EXPECT_EQ(server_.RequestCount("/s/1.flv"), 1);
    EXPECT_NE(state_.reporting.LogText().find("从浏览器缓存中读取 " + urls[0] + "\r\n"), std::string::npos);
    const std::vector<int> progress = Progress(window_);
    ASSERT_FALSE(progress.empty());
    // With two segments the cached one fills its half of the bar at once, so the first value shown
    // is 50.
    EXPECT_EQ(progress.front(), 50);
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(ReadFileBytes(JoinPath(WorkFolder(), "tivokflvtmp0.flv")), first);
    // Bytes read from the cache count as received, alongside the served second segment.
    EXPECT_EQ(state_.reporting.BytesReceived(), first.size() + Segment(1).size());
    std::string error;
    // The 13 tags are the script-data tag plus six from each of the two segments.
    EXPECT_EQ(testing::ReadFlvTags(ReadFileBytes(target), error).size(), 13u);
    EXPECT_EQ(error, "");

    // Without the setting the cache is not looked at.
    window_.ClearTranscript();
    ASSERT_EQ(DownloadVideo(StepContextOf(state_), save_.File("uncached.flv"), 0, urls), TransferResult::Ok);
    // With setting 0 the first address is requested, so its count goes from 0 to 1.
    EXPECT_EQ(server_.RequestCount("/s/0.flv"), 1);
}

TEST_F(VideoDownloadTest, ExtensionComesFromTheFirstAddress) {
    // The save name takes its extension from the first address, here .hlv.
    TaskRecord task = Task(ServeSegments({Segment(0)}, "hlv"));
    ASSERT_EQ(VideoDownloadStep(task), 0);
    EXPECT_TRUE(std::filesystem::exists(save_.File("视频 Name.hlv")));

    // An address whose last dot cannot end a file name still gives a file in the save folder.
    server_.Serve("/get", HttpResponse::Text(Segment(1)));
    // The text after this address's last dot holds a slash and a query, so it cannot be an
    // extension, and the file comes out as .flv.
    task = Task({server_.Url("/get?id=5")});
    ASSERT_EQ(VideoDownloadStep(task), 0);
    EXPECT_TRUE(std::filesystem::exists(save_.File("视频 Name.flv")));
}

TEST_F(VideoDownloadTest, ResponseWithoutLengthLeavesTheBarAtTheStart) {
    // NoLength drops Content-Length, so a segment's size is not known until it ends.
    server_.Serve("/s/0.flv", HttpResponse::Text(Segment(0)).NoLength());
    server_.Serve("/s/1.flv", HttpResponse::Text(Segment(1)).NoLength());
    ASSERT_EQ(DownloadVideo(StepContextOf(state_), save_.File("a.flv"), 0, {server_.Url("/s/0.flv")}),
              TransferResult::Ok);
    // With no length, the bar shows only its start and then 100 at the end.
    EXPECT_EQ(Progress(window_), (std::vector<int>{0, 100}));

    // Each segment without a length moves the bar only at its end.
    window_.ClearTranscript();
    ASSERT_EQ(DownloadVideo(StepContextOf(state_), save_.File("b.flv"), 0,
                            {server_.Url("/s/0.flv"), server_.Url("/s/1.flv")}),
              TransferResult::Ok);
    // Two such segments move the bar in two steps of 50, each at a segment's end.
    EXPECT_EQ(Progress(window_), (std::vector<int>{0, 50, 100}));
}

TEST_F(VideoDownloadTest, NamingLoopRenamesAndGivesUpAfterThreeRenames) {
    TaskRecord task = Task(ServeSegments({Segment(0)}));
    // A file already has the save name, so the step must pick another.
    save_.Write("视频 Name.flv", "already here");
    ASSERT_EQ(VideoDownloadStep(task), 0);
    // The new name is the old one followed by an opening parenthesis, and the task keeps it after
    // the step.
    EXPECT_EQ(task.saveName.rfind("视频 Name(", 0), 0u);
    const std::string renamed = save_.File(task.saveName + ".flv");
    // The warning names the taken file and the renamed one, matched character for character.
    EXPECT_NE(state_.reporting.LogText().find("Warning: file " + save_.File("视频 Name.flv") + " is exsit...file " +
                                              save_.File("视频 Name.flv") + " is renameto " +
                                              save_.File(task.saveName) + ".flv\r\n"),
              std::string::npos)
        << state_.reporting.LogText();
    // The file that was already there is left as it was.
    EXPECT_EQ(ReadFileBytes(save_.File("视频 Name.flv")), "already here");
    EXPECT_TRUE(std::filesystem::exists(renamed));

    // A save folder that does not exist refuses every name: three renames, then the failure.
    state_.reporting.ClearLog();
    task = Task({server_.Url("/s/0.flv")});
    task.saveFolder = save_.File("missing");
    // In a missing folder every name fails to be created, so the step ends in -1.
    EXPECT_EQ(VideoDownloadStep(task), -1);
    const std::string log = state_.reporting.LogText();
    size_t renames = 0;
    // ++at after each hit moves the search past it, so each occurrence counts once.
    for (size_t at = 0; (at = log.find("cannot be created...", at)) != std::string::npos; ++at) {
        ++renames;
    }
    EXPECT_EQ(renames, 3u);
    EXPECT_TRUE(log.ends_with("下载FLV视频失败.\r\n")) << log;
    // Still one request in total, from the first download: the failing step gives up on naming
    // before fetching anything.
    EXPECT_EQ(server_.RequestCount("/s/0.flv"), 1);

    // A name that would leave the save folder is refused like one the file system refuses.
    state_.reporting.ClearLog();
    task = Task({server_.Url("/s/0.flv")});
    // A name climbing out of the save folder with .. is refused like a name the file system
    // rejects.
    task.saveName = "../escape";
    ASSERT_EQ(VideoDownloadStep(task), 0);
    EXPECT_FALSE(std::filesystem::exists(save_.File("../escape.flv")));
    // The rename that follows gives a name starting with '(', and nothing is written above the
    // save folder.
    EXPECT_EQ(task.saveName.front(), '(');
}

TEST_F(VideoDownloadTest, TransferErrorsFollowTheRetryRule) {
    const std::string body = Segment(0);
    // Three broken attempts (a reset, a stall, a refusal), then the whole segment: no box.
    server_.ServeSequence("/s/0.flv",
                          {HttpResponse::Text(body).ResetAfter(3000), HttpResponse::Text(body).StallAfter(2000),
                           HttpResponse::Refuse(), HttpResponse::Text(body)});
    const std::string target = save_.File("retried.flv");
    // ServeSequence answers the first four requests in turn. A reset after 3000 bytes, a stall
    // after 2000 that the 300 ms limit ends, and a refusal all stay within the retries, so the
    // fourth attempt succeeds with no box.
    ASSERT_EQ(DownloadVideo(StepContextOf(state_), target, 0, {server_.Url("/s/0.flv")}), TransferResult::Ok);
    EXPECT_TRUE(window_.Requests("message").empty());
    // The kept segment file holds one whole body, with no bytes from the broken attempts.
    EXPECT_EQ(ReadFileBytes(JoinPath(WorkFolder(), "tivokflvtmp0.flv")), body);

    // Four: one box with the segment caption, then Aborted with its log lines.
    server_.Serve("/s/1.flv", HttpResponse::Text(body).ResetAfter(3000));
    TaskRecord task = Task({server_.Url("/s/1.flv")});
    // Every attempt resets, so after four requests the download is Aborted and the step returns
    // -1.
    EXPECT_EQ(VideoDownloadStep(task), -1);
    const std::vector<std::string> boxes = window_.Requests("message");
    ASSERT_EQ(boxes.size(), 1u);
    // The box is recorded as OK-only with no owner window, and its text starts with the segment
    // caption.
    EXPECT_EQ(boxes[0].rfind(std::string("message[OK,no owner] ") + kSegmentCaption + ": ", 0), 0u) << boxes[0];
    // The log ends with the connection failure line, then the download failure line, in that
    // order.
    EXPECT_TRUE(state_.reporting.LogText().ends_with("连接FLV服务器失败.\r\n下载FLV视频失败.\r\n"));
    EXPECT_EQ(server_.RequestCount("/s/1.flv"), 4);

    // No response object: Failed at once.
    EXPECT_EQ(DownloadVideo(StepContextOf(state_), save_.File("ftp.flv"), 0, {"ftp://127.0.0.1/a.flv"}),
              TransferResult::Failed);
}

TEST_F(VideoDownloadTest, SegmentFileThatCannotBeWrittenIsAFileError) {
    // TEMP points at a folder that does not exist, so the work folder under it cannot be made.
    const testing::ScopedEnv missingTemp("TEMP", temp_.File("missing"));
    // The failure arrives as a thrown FileError, not as a TransferResult.
    try {
        DownloadVideo(StepContextOf(state_), save_.File("a.flv"), 0, ServeSegments({Segment(0)}));
        // Reached only if DownloadVideo returned normally.
        ADD_FAILURE() << "no FileError";
    } catch (const FileError& error) {
        // The working folder that would hold the segment cannot be made.
        const std::string text = error.what();
        EXPECT_EQ(text.rfind("cannot write " + temp_.File("missing/quorbel-work-"), 0), 0u) << text;
        // The message ends with the system's text for the missing directory.
        EXPECT_TRUE(text.ends_with(": No such file or directory")) << text;
    }
}

TEST_F(VideoDownloadTest, RealSegmentsJoinIntoAFileThatDecodesCleanly) {
    // Real files come from ffmpeg and ffprobe reads the result, so both must be on the path.
    if (!testing::HaveProgram("ffmpeg") || !testing::HaveProgram("ffprobe")) {
        GTEST_SKIP() << "ffmpeg and ffprobe are needed to make real FLV files";
    }
    std::vector<std::string> bodies;
    for (int i = 0; i < 3; ++i) {
        const std::string path = temp_.File("real" + std::to_string(i) + ".flv");
        ASSERT_TRUE(testing::MakeRealFlv(path, 1, i));
        bodies.push_back(ReadFileBytes(path));
    }
    const std::string target = save_.File("real.flv");
    ASSERT_EQ(DownloadVideo(StepContextOf(state_), target, 0, ServeSegments(bodies)), TransferResult::Ok);
    std::string report;
    // Decoding the whole joined file to ffmpeg's null output must exit 0 and report no error at
    // all.
    EXPECT_EQ(testing::RunProgram({"ffmpeg", "-v", "error", "-i", target, "-f", "null", "-"}, &report), 0);
    EXPECT_EQ(report, "");
    EXPECT_EQ(testing::RunProgram(
                  {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", target}, &report),
              0);
    // The reported duration must be within 0.15 seconds of 3.0 for the three joined segments.
    EXPECT_NEAR(std::strtod(report.c_str(), nullptr), 3.0, 0.15) << report;
}

// Answers a Range request with the rest of the body (206), as servers that can resume do.
HttpResponse RangeAnswer(const std::string& body, const demo::HttpRequest& request) {
    const std::string range = request.Header("Range");  // "bytes=N-"
    // A request with no Range header, or one not in bytes= form, gets the whole body with status
    // 200.
    if (range.rfind("bytes=", 0) != 0) {
        return HttpResponse::Text(body, "video/x-flv");
    }
    // stoul reads the digits after "bytes=" and stops at the dash. "bytes=54000-" on a 60000-byte
    // body gives 6000 bytes with Content-Range bytes 54000-59999/60000.
    const size_t from = std::stoul(range.substr(6));
    return HttpResponse::Status(206, body.substr(from))
        .Header("Content-Type", "video/x-flv")
        .Header("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) + "/" +
                                     std::to_string(body.size()));
}

TEST_F(VideoDownloadTest, ASegmentCutOffGoesOnFromItsBytesWhenTheServerCanResume) {
    const std::string body = Segment(0, 40);  // 60 KB
    // The first answer is cut after 90% of the body.
    const size_t cut = body.size() * 9 / 10;
    const std::string whole = save_.File("whole.flv");
    // An unbroken download gives the bytes that each resumed download must equal.
    ASSERT_EQ(DownloadVideo(StepContextOf(state_), whole, 0, ServeSegments({body})), TransferResult::Ok);

    const struct {
        const char* name;
        bool serverResumes;
    } cases[] = {{"server answers 206", true}, {"server sends it all again", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int requests = 0;
        std::vector<std::string> ranges;
        // The handler is set again for each case, with fresh requests and ranges, so each case
        // starts with a cut answer.
        server_.Handle("/cut.flv", [&](const demo::HttpRequest& request) {
            ranges.push_back(request.Header("Range"));
            // Only the first request is cut; every later one follows the case's rule.
            if (requests++ == 0) {
                return HttpResponse::Text(body, "video/x-flv").ResetAfter(cut);
            }
            return c.serverResumes ? RangeAnswer(body, request) : HttpResponse::Text(body, "video/x-flv");
        });
        const std::string target = save_.File(std::string(c.name) + ".flv");
        const uint64_t before = state_.reporting.BytesReceived();
        ASSERT_EQ(DownloadVideo(StepContextOf(state_), target, 0, {server_.Url("/cut.flv")}), TransferResult::Ok);
        EXPECT_EQ(ReadFileBytes(target), ReadFileBytes(whole));
        ASSERT_EQ(ranges.size(), 2u);
        // The first request asks for the whole body.
        EXPECT_EQ(ranges[0], "");
        // The retry asks for the rest after what arrived before the reset (the reset may lose some of the cut).
        ASSERT_EQ(ranges[1].rfind("bytes=", 0), 0u) << ranges[1];
        const uint64_t had = std::stoull(ranges[1].substr(6));
        EXPECT_GT(had, 0u);
        // The offset asked for lies between 1 and the cut, since the reset can lose bytes that
        // were sent.
        EXPECT_LE(had, cut);
        const uint64_t again = state_.reporting.BytesReceived() - before - had;
        // With a 206 only the rest is fetched again. A server ignoring Range resends everything,
        // and all of it counts: a 60000-byte body resumed at 54000 fetches 6000 bytes again, or
        // 60000.
        EXPECT_EQ(again, c.serverResumes ? body.size() - had : body.size());
        // Prints the figures for whoever runs the test; it checks nothing.
        std::printf("%s: segment of %zu bytes cut after %llu: %llu bytes fetched again\n", c.name, body.size(),
                    static_cast<unsigned long long>(had), static_cast<unsigned long long>(again));
        EXPECT_TRUE(window_.Requests("message").empty());  // a retry, not a give-up
    }
}

TEST_F(VideoDownloadTest, SeveralConnectionsGiveTheSameVideoAndStopTogetherOnAFailure) {
    std::vector<std::string> bodies;
    for (int i = 0; i < 5; ++i) {
        // Five segments of ten tags each, enough for three connections to share.
        bodies.push_back(Segment(i, 10));
    }
    const std::vector<std::string> urls = ServeSegments(bodies);
    const std::string oneByOne = save_.File("one.flv");
    // The one-connection download is the reference that the parallel one must match.
    ASSERT_EQ(DownloadVideo(StepContextOf(state_), oneByOne, 0, urls), TransferResult::Ok);

    DownloadOptions three;
    three.connections = 3;
    state_.options.Use(three);
    window_.ClearTranscript();
    const std::string parallel = save_.File("three.flv");
    ASSERT_EQ(DownloadVideo(StepContextOf(state_), parallel, 0, urls), TransferResult::Ok);
    EXPECT_EQ(ReadFileBytes(parallel), ReadFileBytes(oneByOne));
    for (int i = 0; i < 5; ++i) {
        // Two requests per address, one from each download, so three connections still fetch each
        // segment only once.
        EXPECT_EQ(server_.RequestCount("/s/" + std::to_string(i) + ".flv"), 2);
    }
    // One bar for the video: it only moves forward, up to the end.
    const std::vector<int> progress = Progress(window_);
    // Values from all connections go to one bar, which never moves back.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(window_.LastProgress(), 100);

    // A segment that cannot be had ends the whole download, with one box, and leaves no video.
    server_.Serve("/s/2.flv", HttpResponse::Refuse());
    window_.ClearTranscript();
    // One unobtainable segment ends the whole download as Aborted. No target file is left, and
    // only one box is shown, not one per connection.
    EXPECT_EQ(DownloadVideo(StepContextOf(state_), save_.File("broken.flv"), 0, urls), TransferResult::Aborted);
    EXPECT_FALSE(std::filesystem::exists(save_.File("broken.flv")));
    EXPECT_EQ(window_.Requests("message").size(), 1u);
}

}  // namespace
}  // namespace quorbel
