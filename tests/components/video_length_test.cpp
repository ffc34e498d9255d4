// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/video_length.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/temp_folder.h"

namespace quorbel {
namespace {

// Small videos made with ffmpeg, each with its audio as stream 0, where a frame count of stream 0 gives nothing.
class VideoLengthTest : public ::testing::Test {
  protected:
    // Without ffmpeg, folder_ stays null, and SetUp reads that as the sign to skip every test.
    static void SetUpTestSuite() {
        if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) {
            return;
        }
        folder_ = new testing::TempFolder;
        // The format takes the duration, the frame rate and the duration again. The sine is input
        // 0 and the test pattern input 1, and the maps put audio first, so the video is stream 1
        // of each file.
        const std::string common =
            "ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=%s -f lavfi -i "
            "testsrc=size=64x48:rate=%s:duration=%s "
            "-map 0:a -map 1:v ";
        const struct {
            const char* name;
            const char* seconds;
            const char* rate;
            const char* codecs;
        } videos[] = {
            {"two.mpg", "2", "25", "-c:v mpeg1video -c:a mp2 -f mpeg"},
            {"short.mkv", "1.5", "10", "-c:v mpeg4 -c:a mp2"},
            {"three.ts", "3", "25", "-c:v mpeg2video -c:a mp2"},
        };
        // For "two.mpg" this asks for a 2 s sine and a 2 s, 25 fps, 64x48 pattern, written as
        // MPEG-1 video and MP2 audio in an MPEG program stream.
        for (const auto& video : videos) {
            char command[1024];
            std::snprintf(command, sizeof command, common.c_str(), video.seconds, video.rate, video.seconds);
            // The path is single-quoted for the shell. Standard input comes from /dev/null so
            // ffmpeg never reads from or waits on the terminal.
            const std::string line =
                std::string(command) + video.codecs + " '" + folder_->File(video.name) + "' </dev/null";
            ASSERT_EQ(std::system(line.c_str()), 0) << line;
        }
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override {
        if (!folder_) {
            GTEST_SKIP() << "ffmpeg is not installed";
        }
    }

    static testing::TempFolder* folder_;
};

testing::TempFolder* VideoLengthTest::folder_ = nullptr;

TEST_F(VideoLengthTest, MeasuresTheVideoStreamNotStreamZero) {
    const struct {
        const char* name;
        double milliseconds;
    } cases[] = {{"two.mpg", 2000}, {"short.mkv", 1500}, {"three.ts", 3000}};
    for (const auto& c : cases) {
        // Expected lengths follow the durations given to ffmpeg: 2, 1.5 and 3 seconds.
        const VideoLength length = MeasureVideoLength(folder_->File(c.name));
        EXPECT_TRUE(length.measured) << c.name << ": " << length.error;
        // Containers round their time stamps and audio frames overhang the video a little.
        EXPECT_NEAR(length.milliseconds, c.milliseconds, 120) << c.name;
    }
}

// A text file and a path that does not exist must both fail when opened. The error must begin with
// "av_open_input_file " and say more after it.
TEST_F(VideoLengthTest, FilesThatAreNoVideoAreNotMeasured) {
    const std::string text = folder_->Write("notes.txt", "these are not the frames you are looking for\n");
    for (const std::string& path : {text, folder_->File("missing.mpg")}) {
        const VideoLength length = MeasureVideoLength(path);
        EXPECT_FALSE(length.measured) << path;
        // rfind from position 0 only tests for a prefix.
        EXPECT_EQ(length.error.rfind("av_open_input_file ", 0), 0u) << length.error;
        EXPECT_GT(length.error.size(), std::string("av_open_input_file ").size());
    }
}

}  // namespace
}  // namespace quorbel
