// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "components/flv_parse.h"
#include "tests/support/flv_test_files.h"
#include "tests/support/temp_folder.h"

namespace quorbel {
namespace {

using testing::FilePtr;

// Two seconds each of real H.264/AAC (or the format's own codecs), made once for the suite.
class FlvParseRealFiles : public ::testing::Test {
  protected:
    // The folder is made even when ffmpeg is missing, so TearDownTestSuite always has something to
    // delete. made_ turns true only when both two-second files were written; they differ in name
    // and in MakeRealFlv's last argument.
    static void SetUpTestSuite() {
        folder_ = new testing::TempFolder();
        if (testing::HaveProgram("ffmpeg") && testing::HaveProgram("ffprobe")) {
            made_ = testing::MakeRealFlv(folder_->File("a.flv"), 2, 0) &&
                    testing::MakeRealFlv(folder_->File("b.flv"), 2, 1);
        }
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    // When the suite could not make its files, made_ stays false and every test is skipped rather
    // than failed.
    void SetUp() override {
        if (!made_) {
            GTEST_SKIP() << "ffmpeg and ffprobe are needed to make real FLV files";
        }
    }

    static testing::TempFolder* folder_;
    static bool made_;
};

testing::TempFolder* FlvParseRealFiles::folder_ = nullptr;
bool FlvParseRealFiles::made_ = false;

// Joins the sources the way the app does: the header and metadata tag once, every tag of a.flv,
// then every tag of b.flv through SetNextSourceFile. The result is then read by ffprobe and
// ffmpeg.
TEST_F(FlvParseRealFiles, JoinedFileDecodesWithoutErrorAndLastsBothSources) {
    const std::string output = folder_->File("joined.flv");
    FilePtr target(std::fopen(output.c_str(), "w+b"));
    ASSERT_TRUE(target);
    std::unique_ptr<CFLVParse> parse;
    int32_t secondStart = -1;
    for (const char* name : {"a.flv", "b.flv"}) {
        FilePtr source(std::fopen(folder_->File(name).c_str(), "rb"));
        ASSERT_TRUE(source);
        // Only the first source builds the parser and writes the file head. Later sources go to
        // the same parser, so its clock carries on.
        if (!parse) {
            parse = std::make_unique<CFLVParse>(source.get());
            std::fwrite(kFlvFileHeader, 1, sizeof kFlvFileHeader, target.get());
            parse->WriteMetaTag(target.get());
        } else {
            parse->SetNextSourceFile(source.get());
            // Read just after SetNextSourceFile, this is where b.flv's tags begin on the joined
            // clock, in milliseconds. a.flv lasts two seconds, hence about 2000.
            secondStart = parse->SourceStartTime;
        }
        uint8_t* data = nullptr;
        // ReadSingleTag returns -1 at the end of the current source. Each tag's buffer is handed
        // back through ReleaseData before the next read.
        for (int length = parse->ReadSingleTag(data); length != -1; length = parse->ReadSingleTag(data)) {
            ASSERT_EQ(std::fwrite(data, 1, static_cast<size_t>(length), target.get()), static_cast<size_t>(length));
            parse->ReleaseData(data);
        }
    }
    // Closing the file flushes it before the outside programs read it.
    target.reset();
    // One video frame at 25 frames per second after the first source's last frame; AAC frames are shorter.
    EXPECT_NEAR(secondStart, 2000, 45);

    std::string report;
    EXPECT_EQ(testing::RunProgram({"ffprobe", "-v", "error", "-show_entries", "format=duration:stream=width", "-of",
                                   "default=noprint_wrappers=1", output},
                                  &report),
              0);
    EXPECT_NE(report.find("width=320"), std::string::npos) << report;
    const size_t duration = report.find("duration=");
    ASSERT_NE(duration, std::string::npos) << report;
    // Skips the 9 characters of "duration=" to read the seconds. Two sources of 2 s give about
    // 4.0.
    EXPECT_NEAR(std::strtod(report.c_str() + duration + 9, nullptr), 4.0, 0.15) << report;
    // "rror" matches both "Error" and "error".
    EXPECT_EQ(report.find("rror"), std::string::npos) << report;

    std::string decodeErrors;
    // Decoding every frame into the null muxer makes ffmpeg report any broken packet. With -v
    // error, a clean decode prints nothing.
    EXPECT_EQ(testing::RunProgram({"ffmpeg", "-v", "error", "-i", output, "-f", "null", "-"}, &decodeErrors), 0);
    EXPECT_EQ(decodeErrors, "");
}

}  // namespace
}  // namespace quorbel
