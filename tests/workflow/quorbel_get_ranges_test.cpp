// SPDX-License-Identifier: GPL-3.0-or-later
// quorbel-get over several connections, where each segment's bytes go straight to their place in the video: segments
// whose tags hold what that place could not foresee still make the video one connection makes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "demo/demo_content.h"
#include "platform/paths.h"
#include "tests/support/convert_fixture.h"
#include "tests/support/flv_test_files.h"
#include "tests/workflow/site_fixture.h"

namespace quorbel {
namespace {

using demo::HttpResponse;
using testing::FlvTag;
using testing::ReadFileBytes;

constexpr uint32_t kFrameMs = 40;

std::string Filler(size_t size, int seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 31 + static_cast<size_t>(seed) * 7) & 0xFF);
    }
    return bytes;
}

// An H.264 sequence header whose parameter bytes vary with `variant`, and the AAC one.
FlvTag VideoSetUp(char variant) {
    return {9, 0, std::string("\x17\x00\x00\x00\x00\x01\x64\x00\x1F", 9) + std::string(20, variant)};
}
FlvTag AudioSetUp() {
    return {8, 0, std::string("\xAF\x00\x12\x10", 4)};
}
FlvTag Script() {
    return {18, 0, testing::OnMetaDataBody({{"duration", 12.0}, {"width", 64.0}, {"height", 48.0}})};
}

// Video frames of about 12 KB and audio frames between them, from frame `from` on.
std::vector<FlvTag> Frames(int from, int count, int seed) {
    std::vector<FlvTag> tags;
    for (int i = from; i < from + count; ++i) {
        const auto at = static_cast<uint32_t>(i) * kFrameMs;
        tags.push_back({9, at, std::string("\x27\x01\x00\x00\x00", 5) + Filler(12000, seed + i)});
        tags.push_back({8, at, std::string("\xAF\x01", 2) + Filler(200, seed - i)});
    }
    return tags;
}

// A segment as a site's usually are: its metadata, the set-ups, then frames (about 3 MB, so parts of it are
// fetched over connections of their own), with `middle` between the two halves of them.
std::string Segment(int seed, const std::vector<FlvTag>& middle = {}, char videoSetUp = 'a') {
    constexpr int kFrames = 260;
    std::vector<FlvTag> tags = {Script(), VideoSetUp(videoSetUp), AudioSetUp()};
    for (const FlvTag& tag : Frames(0, kFrames / 2, seed)) {
        tags.push_back(tag);
    }
    tags.insert(tags.end(), middle.begin(), middle.end());
    for (FlvTag tag : Frames(kFrames / 2, kFrames / 2, seed)) {
        tags.push_back(tag);
    }
    return testing::FlvFile(tags);
}

class QuorbelGetPlacedSegments : public ::testing::Test, public testing::SiteFixture {
  protected:
    // The page's video saved by quorbel-get with that many connections: its bytes, or nothing when the run failed
    // (which must then leave no video behind).
    std::optional<std::string> VideoWith(const std::string& connections) {
        const std::string into = saves.File("c" + std::to_string(runs_++));
        std::filesystem::create_directories(into);
        const std::string video = JoinPath(into, page_->title + ".flv");
        const std::string command = std::string("'") + QUORBEL_GET_PROGRAM + "' --server " + server.HostAndPort() +
                                    " --play-info-host " + server.HostAndPort() + " --save-folder '" + into +
                                    "' --connections " + connections + " '" + server.Url(page_->path) + "' >'" + into +
                                    ".log' 2>&1 </dev/null";
        const int status = std::system(command.c_str());
        output_ = ReadFileBytes(into + ".log");
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            EXPECT_FALSE(PathExists(video));
            EXPECT_FALSE(PathExists(JoinPath(into, page_->title + ".mpg")));
            return std::nullopt;
        }
        return ReadFileBytes(video);
    }

    void Install(const std::vector<std::string>& segments) {
        demo::InstallDemoSite(server, segments, {}, {.ranges = true});
        server.SetRateLimit(8 << 20);
        for (const demo::DemoPage& page : demo::DemoPages()) {
            if (page.videoId == "1001") {
                page_ = &page;
            }
        }
        ASSERT_NE(page_, nullptr);
        ASSERT_EQ(static_cast<size_t>(page_->segmentCount), segments.size());
    }

    const demo::DemoPage* page_ = nullptr;
    int runs_ = 0;
    std::string output_;  // of the last run
};

// Each case's segments hold something that moves tags away from the place their bytes were written to: tags left
// out mid-segment, a set-up kept that looked like a repeat, a set-up of a segment's own, trailing bytes. The video
// over several connections (some segments in parts) is byte for byte the one a single connection makes, or both
// runs fail alike.
TEST_F(QuorbelGetPlacedSegments, UnforeseenTagsMakeTheSameVideoAsOneConnection) {
    const std::string unknownKind = testing::FlvTagBytes({15, 0, "not a tag the join knows"});
    struct Case {
        const char* name;
        std::vector<std::string> segments;
        bool joins;
    };
    const std::vector<Case> cases = {
        {"the usual heads, each set-up a repeat", {Segment(1), Segment(2), Segment(3), Segment(4)}, true},
        {"a script tag and repeated set-ups mid-segment",
         {Segment(1), Segment(2, {Script(), VideoSetUp('a'), AudioSetUp()}), Segment(3), Segment(4, {Script()})},
         true},
        {"a set-up of the first segment that the next changes before the later ones repeat it",
         {Segment(1, {VideoSetUp('b')}), Segment(2), Segment(3, {VideoSetUp('c')}), Segment(4)},
         true},
        {"tags with bodies shorter than a set-up's kind",
         {Segment(1, {{9, 5000, ""}, {8, 5000, "\xAF"}}), Segment(2, {{9, 5000, "\x27"}}), Segment(3), Segment(4)},
         true},
        {"a later segment with set-ups of its own",
         {Segment(1), Segment(2, {}, 'd'), Segment(3), Segment(4, {}, 'e')},
         true},
        {"a whole tag of an unknown kind at a segment's end",
         {Segment(1) + unknownKind, Segment(2), Segment(3) + unknownKind, Segment(4)},
         true},
        {"trailing bytes that are no whole tag",
         {Segment(1), Segment(2) + std::string("\x09\x00\x00\x10garbage", 11), Segment(3), Segment(4)},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Install(c.segments);
        const std::optional<std::string> one = VideoWith("1");
        ASSERT_EQ(one.has_value(), c.joins) << output_;
        for (const std::string connections : {"4", "6"}) {
            SCOPED_TRACE(connections);
            const std::optional<std::string> several = VideoWith(connections);
            ASSERT_EQ(several.has_value(), c.joins) << output_;
            if (c.joins) {
                EXPECT_TRUE(*several == *one) << several->size() << " bytes against " << one->size();
            }
        }
    }
}

}  // namespace
}  // namespace quorbel
