// SPDX-License-Identifier: GPL-3.0-or-later
// Remux by stream copy: checked with ffprobe and ffmpeg, which read the files as a player would.
#include "components/video_remux.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>

#include "components/video_length.h"
#include "demo/demo_media.h"
#include "platform/paths.h"
#include "tests/support/flv_test_files.h"
#include "tests/support/temp_folder.h"
#include "text/encoding.h"

namespace quorbel {
namespace {

using testing::ReadFileBytes;
using testing::RunProgram;

// The probe's answer for the file, one value per line ("video\naudio\n").
std::string Probe(const std::vector<std::string>& arguments, const std::string& path) {
    // "-v error" cuts ffprobe's logging down to errors. The caller's arguments come next, and the
    // path goes last.
    std::vector<std::string> argv = {"ffprobe", "-v", "error"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back(path);
    std::string output;
    EXPECT_EQ(RunProgram(argv, &output), 0) << output;
    return output;
}

// A hash of every packet of the file's video stream as stored: equal hashes mean the pictures were carried over
// bit for bit.
std::string VideoPacketHash(const std::string& path) {
    // Copies only the video stream, without decoding, into the streamhash muxer, which prints an
    // MD5 over its packets as stored.
    std::string output;
    EXPECT_EQ(RunProgram({"ffmpeg", "-v", "error", "-i", path, "-map", "0:v", "-c", "copy", "-f", "streamhash", "-hash",
                          "md5", "-"},
                         &output),
              0)
        << output;
    return output;
}

// The size of the file's top-level "moov" box (its index); 0 when there is none.
uint64_t MoovSize(const std::string& bytes) {
    // Walks the top-level boxes. Each starts with a 4-byte big-endian size and a 4-byte type, and
    // the next box begins size bytes later.
    for (size_t at = 0; at + 8 <= bytes.size();) {
        uint64_t size = 0;
        for (int i = 0; i < 4; ++i) {
            size = size << 8 | static_cast<unsigned char>(bytes[at + i]);
        }
        // A size of 1 means the real size is the 64-bit value after the type, read only when those
        // 8 bytes are present.
        if (size == 1 && at + 16 <= bytes.size()) {
            size = 0;
            for (int i = 8; i < 16; ++i) {
                size = size << 8 | static_cast<unsigned char>(bytes[at + i]);
            }
        }
        if (bytes.compare(at + 4, 4, "moov") == 0) {
            return size;
        }
        // Sizes below 8, 0 included, could not move the walk forward, so the search gives 0
        // instead of looping.
        if (size < 8) {
            return 0;
        }
        // A size that jumps past the end ends the walk through the loop condition.
        at += size;
    }
    return 0;
}

// An SSA script as the conversion writes it: UTF-16 with its byte-order mark, CR LF lines, the old event format.
std::string SsaScript(int events) {
    // Styles and events use the v4.00 layout with "Marked=". The text is built as UTF-8 and
    // converted at the end.
    std::string text =
        "[Script Info]\r\nScriptType: v4.00\r\nPlayResX: 640\r\nPlayResY: 360\r\n\r\n[V4 Styles]\r\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, TertiaryColour, BackColour, Bold, "
        "Italic, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, AlphaLevel, Encoding\r\n"
        "Style: Default,WenQuanYi Micro Hei,25,16777215,16777215,16777215,0,0,0,1,1,0,2,10,10,10,0,134\r\n\r\n"
        "[Events]\r\nFormat: Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n";
    // Event i runs from 0:00:0i.00 to 0:00:0(i+1).50. For i = 2 that is 0:00:02.00 to 0:00:03.50,
    // one of the lines the Matroska test looks for.
    for (int i = 0; i < events; ++i) {
        text += "Dialogue: Marked=0,0:00:0" + std::to_string(i) + ".00,0:00:0" + std::to_string(i + 1) +
                ".50,Default,NTP,0000,0000,0000,,弹幕" + std::to_string(i) + "\r\n";
    }
    // Writes the byte-order mark FF FE, then each UTF-16 code unit low byte first, which is
    // UTF-16LE.
    const std::u16string wide = Utf8ToUtf16(text);
    std::string bytes = "\xFF\xFE";
    for (char16_t c : wide) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// Each test gets its own temporary folder and a fresh four-second real FLV as its source. Tests
// are skipped when ffmpeg or ffprobe is missing.
class VideoRemux : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testing::HaveProgram("ffmpeg") || !testing::HaveProgram("ffprobe")) {
            GTEST_SKIP() << "ffmpeg and ffprobe are needed";
        }
        ASSERT_TRUE(testing::MakeRealFlv(source_, 4, 0));
    }
    // The target is always "out." plus the container's extension in the test's folder. The
    // index-size check later opens "out.mp4" by that name.
    RemuxRequest Request(RemuxContainer container) const {
        RemuxRequest request;
        request.source = source_;
        request.target = folder_.File(std::string("out.") + RemuxExtension(container));
        request.container = container;
        return request;
    }

    testing::TempFolder folder_;
    // Members are built in declaration order, so this initializer runs after folder_ exists.
    // Moving it above folder_ would call File on an unbuilt folder.
    std::string source_ = folder_.File("joined.flv");
};

TEST_F(VideoRemux, Mp4CarriesEveryPacketWithTheIndexInFront) {
    RemuxRequest request = Request(RemuxContainer::Mp4);
    std::vector<int> progress;
    // Records each percentage reported. The test needs at least one, in non-decreasing order,
    // ending at 100.
    request.progress = [&](int percent) { progress.push_back(percent); };

    const Outcome remuxed = RemuxVideo(request);
    ASSERT_TRUE(remuxed.Ok()) << remuxed.Message();

    EXPECT_EQ(Probe({"-show_entries", "stream=codec_type", "-of", "csv=p=0"}, request.target), "video\naudio\n");
    EXPECT_EQ(Probe({"-show_entries", "format_tags=major_brand", "-of", "csv=p=0"}, request.target), "isom\n");
    // Equal packet hashes show the video was copied rather than re-encoded.
    EXPECT_EQ(VideoPacketHash(request.target), VideoPacketHash(source_));
    const std::string bytes = ReadFileBytes(request.target);
    ASSERT_NE(bytes.find("moov"), std::string::npos);
    // The index sitting before the media data lets a player start before the whole file has
    // arrived.
    EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));
    EXPECT_NEAR(MeasureVideoLength(request.target).milliseconds, MeasureVideoLength(source_).milliseconds, 100);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 100);
    // After a successful remux, no ".part" file may be left beside the target.
    EXPECT_FALSE(PathExists(request.target + ".part"));
}

TEST_F(VideoRemux, MatroskaCarriesTheSubtitleScriptAsADefaultTrack) {
    RemuxRequest request = Request(RemuxContainer::Matroska);
    // Three events in the UTF-16 script, written beside the source with an ".xml.ssa" name.
    request.subtitles = folder_.Write("joined.xml.ssa", SsaScript(3));

    const Outcome remuxed = RemuxVideo(request);
    ASSERT_TRUE(remuxed.Ok()) << remuxed.Message();

    EXPECT_EQ(Probe({"-show_entries", "stream=codec_type,codec_name", "-of", "csv=p=0"}, request.target),
              "h264,video\naac,audio\nass,subtitle\n");
    // The one subtitle stream must be marked default, which ffprobe prints as 1.
    EXPECT_EQ(Probe({"-select_streams", "s", "-show_entries", "stream_disposition=default", "-of", "csv=p=0"},
                    request.target),
              "1\n");
    EXPECT_EQ(VideoPacketHash(request.target), VideoPacketHash(source_));
    // The events come back as the script held them, at their times.
    std::string events;
    // Extracts the subtitle track as ASS to standard output. Events 0 and 2 are checked for both
    // times and text, so the UTF-16 script and its Chinese text came through.
    ASSERT_EQ(RunProgram({"ffmpeg", "-v", "error", "-i", request.target, "-map", "0:s", "-f", "ass", "-"}, &events), 0);
    for (const char* line : {"Dialogue: Marked=0,0:00:00.00,0:00:01.50,Default,NTP,0000,0000,0000,,弹幕0\r\n",
                             "Dialogue: Marked=0,0:00:02.00,0:00:03.50,Default,NTP,0000,0000,0000,,弹幕2\r\n"}) {
        EXPECT_NE(events.find(line), std::string::npos) << events;
    }
    EXPECT_NE(events.find("[V4 Styles]"), std::string::npos);
}

TEST_F(VideoRemux, StreamsStartWhereTheSourcesDoAndTheMp4IndexIsNoLargerThanFfmpegs) {
    // A source whose streams start late: a remux that shifted its times to zero would show.
    const std::string late = folder_.File("late.flv");
    // -output_ts_offset 1.5 shifts every timestamp of the copy by 1.5 s, so each stream of
    // late.flv starts at 1.5 s or later.
    ASSERT_EQ(RunProgram({"ffmpeg", "-v", "error", "-i", source_, "-c", "copy", "-output_ts_offset", "1.5", late}), 0);
    const std::string starts = Probe({"-show_entries", "stream=start_time", "-of", "csv=p=0"}, late);
    for (const RemuxContainer container : {RemuxContainer::Mp4, RemuxContainer::Matroska}) {
        SCOPED_TRACE(RemuxExtension(container));
        RemuxRequest request = Request(container);
        request.source = late;
        const Outcome remuxed = RemuxVideo(request);
        ASSERT_TRUE(remuxed.Ok()) << remuxed.Message();
        // The sample clock of the MP4's sound places its start within a sample of the source's millisecond.
        std::istringstream expected(starts);
        std::istringstream made(Probe({"-show_entries", "stream=start_time", "-of", "csv=p=0"}, request.target));
        double want = 0;
        double got = 0;
        int streams = 0;
        // Pairs start times line by line in stream order, and exactly two pairs must be read. The
        // tolerance of 0.0005 s is half a millisecond.
        while (expected >> want && made >> got) {
            EXPECT_NEAR(got, want, 0.0005);
            EXPECT_GE(want, 1.5);
            ++streams;
        }
        EXPECT_EQ(streams, 2) << starts;
    }
    // ffmpeg's own copy with +faststart gives a reference index, and ours must be no larger.
    const std::string byFfmpeg = folder_.File("ffmpeg.mp4");
    ASSERT_EQ(RunProgram({"ffmpeg", "-v", "error", "-i", late, "-c", "copy", "-movflags", "+faststart", byFfmpeg}), 0);
    // out.mp4 is the file from the loop's Mp4 pass.
    const uint64_t ours = MoovSize(ReadFileBytes(folder_.File("out.mp4")));
    ASSERT_GT(ours, 0u);
    EXPECT_LE(ours, MoovSize(ReadFileBytes(byFfmpeg)));
}

TEST_F(VideoRemux, FailureLeavesNoFileAndSaysWhy) {
    // A synthetic FLV whose video is flashsv, which the expected message says MP4 cannot hold.
    const std::string screenVideo = folder_.Write("screen.flv", demo::SyntheticFlv(10, 0));
    const std::string taken = folder_.Write("taken.mp4", "mine");
    const std::string notVideo = folder_.Write("page.flv", "<html>no video</html>");
    struct Case {
        const char* name;
        std::string source;
        std::string target;
        RemuxContainer container;
        std::string subtitles;
        bool stop;
        std::string error;
        OutcomeKind kind;
    } cases[] = {
        {"codec the container cannot hold", screenVideo, folder_.File("a.mp4"), RemuxContainer::Mp4, "", false,
         "the mp4 container cannot hold flashsv", OutcomeKind::Failed},
        {"target exists", source_, taken, RemuxContainer::Mp4, "", false, taken + " already exists",
         OutcomeKind::AlreadyExists},
        {"source is no video", notVideo, folder_.File("b.mp4"), RemuxContainer::Mp4, "", false, "cannot open",
         OutcomeKind::Failed},
        {"subtitle file missing", source_, folder_.File("c.mkv"), RemuxContainer::Matroska, folder_.File("none.ssa"),
         false, "cannot open " + folder_.File("none.ssa"), OutcomeKind::Failed},
        {"stop requested", source_, folder_.File("d.mkv"), RemuxContainer::Matroska, "", true, "stopped",
         OutcomeKind::Cancelled},
    };
    // Each case checks the message prefix, the outcome kind, and that no ".part" file remains. The
    // target may exist only in the case where it was already there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemuxRequest request;
        request.source = c.source;
        request.target = c.target;
        request.container = c.container;
        request.subtitles = c.subtitles;
        if (c.stop) {
            // A stop request that is true from the start must end in Cancelled, with a message
            // beginning "stopped".
            request.stopRequested = [] { return true; };
        }
        const Outcome remuxed = RemuxVideo(request);
        const std::string& error = remuxed.Message();
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_EQ(remuxed.Kind(), c.kind) << error;
        EXPECT_FALSE(PathExists(c.target + ".part"));
        EXPECT_EQ(PathExists(c.target), c.target == taken);
    }
    // The file that was already there keeps its contents, "mine".
    EXPECT_EQ(ReadFileBytes(taken), "mine");
}

}  // namespace
}  // namespace quorbel
