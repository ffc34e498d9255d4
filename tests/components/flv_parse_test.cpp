// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/flv_parse.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "components/flv_parse_metadata.h"
#include "tests/support/flv_test_files.h"

// The largest single allocation while a test watches, to prove that a lying tag length allocates nothing big.
namespace {
std::atomic<bool> watchAllocations{false};
std::atomic<size_t> largestAllocation{0};
}  // namespace

void* operator new(size_t size) {
    if (watchAllocations.load(std::memory_order_relaxed)) {
        size_t seen = largestAllocation.load();
        while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
        }
    }
    if (void* memory = std::malloc(size ? size : 1)) {
        return memory;
    }
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, size_t) noexcept {
    std::free(memory);
}

namespace quorbel {
namespace {

using testing::FlvFile;
using testing::FlvTag;
using testing::FlvTagBytes;
using testing::MemoryFile;
using testing::ReadFlvTags;

// The joined output of the sources in the callers' order: header, metadata tag, then every tag of every source.
// Each source's SourceStartTime is noted after its last tag, as the join of local videos reads it.
struct Joined {
    std::string bytes;
    std::vector<int32_t> startTimes;
};

Joined Join(const std::vector<std::string>& sources) {
    Joined joined;
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* output = open_memstream(&buffer, &size);
    std::unique_ptr<CFLVParse> parse;
    for (size_t i = 0; i < sources.size(); ++i) {
        testing::FilePtr source = MemoryFile(sources[i]);
        if (i == 0) {
            parse = std::make_unique<CFLVParse>(source.get());
            std::fwrite(kFlvFileHeader, 1, sizeof kFlvFileHeader, output);
            parse->WriteMetaTag(output);
        } else {
            parse->SetNextSourceFile(source.get());
        }
        uint8_t* data = nullptr;
        for (int length = parse->ReadSingleTag(data); length != -1; length = parse->ReadSingleTag(data)) {
            std::fwrite(data, 1, static_cast<size_t>(length), output);
            parse->ReleaseData(data);
        }
        EXPECT_EQ(data, nullptr);
        joined.startTimes.push_back(parse->SourceStartTime);
    }
    std::fclose(output);
    joined.bytes.assign(buffer, size);
    std::free(buffer);
    return joined;
}

// The tags after the metadata tag, checked for a sound file structure.
std::vector<FlvTag> MediaTags(const Joined& joined) {
    std::string error;
    std::vector<FlvTag> tags = ReadFlvTags(joined.bytes, error);
    EXPECT_EQ(error, "");
    EXPECT_FALSE(tags.empty());
    if (tags.empty()) {
        return tags;
    }
    EXPECT_EQ(tags.front().type, 18);
    tags.erase(tags.begin());
    return tags;
}

std::vector<uint32_t> Timestamps(const std::vector<FlvTag>& tags) {
    std::vector<uint32_t> times;
    for (const FlvTag& tag : tags) {
        times.push_back(tag.timestamp);
    }
    return times;
}

TEST(FlvParseHeader, RefusesWhatIsNotFlv) {
    const std::string valid = FlvFile({{9, 0, "v"}});
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"empty", ""},
        {"short header", valid.substr(0, 8)},
        {"other signature", "FLX" + valid.substr(3)},
        {"lower case", "flv" + valid.substr(3)},
        {"version 2", valid.substr(0, 3) + '\x02' + valid.substr(4)},
        {"data offset below 9", valid.substr(0, 5) + std::string("\0\0\0\x08", 4) + valid.substr(9)},
        {"mpeg program stream", std::string("\x00\x00\x01\xBA\x44\x00\x04\x00\x04\x01", 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::FilePtr file = MemoryFile(c.bytes);
        EXPECT_THROW(CFLVParse parse(file.get()), CFLVParseNotFLVFileException);

        // The same file refused as a later source leaves nothing to read.
        testing::FilePtr first = MemoryFile(valid);
        CFLVParse parse(first.get());
        testing::FilePtr next = MemoryFile(c.bytes);
        EXPECT_THROW(parse.SetNextSourceFile(next.get()), CFLVParseNotFLVFileException);
        uint8_t* data = nullptr;
        EXPECT_EQ(parse.ReadSingleTag(data), -1);
    }
}

TEST(FlvParseTags, HandsOutAudioAndVideoInFinalForm) {
    // A source whose clock starts at 5 s, with script tags before and between its media tags and a tag of an
    // unknown kind and an encrypted tag that must not reach the output.
    const std::string source = FlvFile({{18, 0, testing::OnMetaDataBody({{"duration", 9}})},
                                        {9, 5000, "key frame"},
                                        {8, 5000, "a0"},
                                        {18, 5010, "cue"},
                                        {8, 5023, "a1"},
                                        {15, 5030, "unknown kind"},
                                        {static_cast<uint8_t>(0x20 | 9), 5035, "encrypted"},
                                        {9, 5040, "inter frame"}},
                                       0x05, 17);  // a header with 8 extra bytes
    const Joined joined = Join({source});
    const std::vector<FlvTag> tags = MediaTags(joined);
    const std::vector<FlvTag> expected = {{9, 0, "key frame"}, {8, 0, "a0"}, {8, 23, "a1"}, {9, 40, "inter frame"}};
    EXPECT_EQ(tags, expected);
    EXPECT_EQ(joined.startTimes, std::vector<int32_t>{0});
    EXPECT_EQ(joined.bytes.substr(0, 13), std::string(reinterpret_cast<const char*>(kFlvFileHeader), 13));
}

TEST(FlvParseTags, EachSourceContinuesAfterThePrevious) {
    struct Case {
        const char* name;
        std::vector<std::vector<FlvTag>> sources;
        std::vector<uint32_t> timestamps;
        std::vector<int32_t> startTimes;
    };
    const std::vector<Case> cases = {
        // Video ends at 80 + 40, audio at 46 + 23: the second source starts one video frame after the last.
        {"later stream decides",
         {{{9, 0, "v"}, {8, 0, "a"}, {8, 23, "a"}, {9, 40, "v"}, {8, 46, "a"}, {9, 80, "v"}},
          {{9, 0, "v"}, {8, 10, "a"}, {9, 40, "v"}}},
         {0, 0, 23, 40, 46, 80, 120, 130, 160},
         {0, 120}},
        // A segment that carries on the clock of the whole video is rebased like one that starts at 0.
        {"segments with running clocks",
         {{{9, 1000, "v"}, {9, 1100, "v"}}, {{9, 1200, "v"}, {9, 1300, "v"}}, {{9, 0, "v"}}},
         {0, 100, 200, 300, 400},
         {0, 200, 400}},
        // A stream with a single tag lasts 1 ms, so the next source still starts after it.
        {"single tags", {{{8, 7, "a"}}, {{8, 0, "a"}}, {}, {{9, 3, "v"}}}, {0, 1, 2}, {0, 1, 2, 2}},
        // The extended byte carries the top 8 bits in and out.
        {"extended timestamps",
         {{{9, 0x00FFFFF0, "v"}, {9, 0x01000010, "v"}}, {{9, 0x7F000000, "v"}}},
         {0, 0x20, 0x40},
         {0, 0x40}},
        {"past 24 bits",
         {{{9, 0, "v"}, {9, 0x00FFFFF0, "v"}, {9, 0x01000018, "v"}}, {{9, 0, "v"}}},
         {0, 0x00FFFFF0, 0x01000018, 0x01000040},
         {0, 0x01000040}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> files;
        for (const auto& tags : c.sources) {
            files.push_back(FlvFile(tags));
        }
        const Joined joined = Join(files);
        EXPECT_EQ(Timestamps(MediaTags(joined)), c.timestamps);
        EXPECT_EQ(joined.startTimes, c.startTimes);
    }
}

TEST(FlvParseTags, BrokenEndsEndTheSource) {
    const std::string whole = FlvFile({{9, 0, "first"}, {9, 40, "second"}});
    const std::string lastTag = FlvTagBytes({9, 80, "third tag"});
    const std::string next = FlvFile({{9, 0, "next"}});
    struct Case {
        const char* name;
        std::string source;
        std::vector<std::string> bodies;
    };
    const std::vector<Case> cases = {
        {"last tag without its size field",
         whole + lastTag.substr(0, lastTag.size() - 4),
         {"first", "second", "third tag", "next"}},
        {"last tag body cut", whole + lastTag.substr(0, 14), {"first", "second", "next"}},
        {"last tag header cut", whole + lastTag.substr(0, 6), {"first", "second", "next"}},
        {"header pointing past the end",
         whole.substr(0, 5) + std::string("\x7F\xFF\xFF\xFF", 4) + whole.substr(9),
         {"next"}},
        {"header only", whole.substr(0, 9), {"next"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<FlvTag> tags = MediaTags(Join({c.source, next}));
        std::vector<std::string> bodies;
        for (const FlvTag& tag : tags) {
            bodies.push_back(tag.body);
        }
        EXPECT_EQ(bodies, c.bodies);
    }
}

TEST(FlvParseTags, LyingTagLengthAllocatesNothingBig) {
    // A 16 MB length in a file of a few dozen bytes, once as a file and once through a pipe whose size is unknown.
    const std::string source = FlvFile({{9, 0, "v"}}) + std::string("\x09\xFF\xFF\xFF\0\0\0\0\0\0\0tiny", 15);
    largestAllocation = 0;
    watchAllocations = true;
    {
        testing::FilePtr file = MemoryFile(source);
        CFLVParse parse(file.get());
        uint8_t* data = nullptr;
        EXPECT_EQ(parse.ReadSingleTag(data), 16);
        EXPECT_EQ(parse.ReadSingleTag(data), -1);
    }
    watchAllocations = false;
    EXPECT_LT(largestAllocation.load(), 4096u);

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::thread writer([&] {
        EXPECT_EQ(write(ends[1], source.data(), source.size()), static_cast<ssize_t>(source.size()));
        close(ends[1]);
    });
    testing::FilePtr piped(fdopen(ends[0], "rb"));
    largestAllocation = 0;
    watchAllocations = true;
    {
        CFLVParse parse(piped.get());
        uint8_t* data = nullptr;
        EXPECT_EQ(parse.ReadSingleTag(data), 16);
        EXPECT_EQ(parse.ReadSingleTag(data), -1);
    }
    watchAllocations = false;
    writer.join();
    EXPECT_LE(largestAllocation.load(), 256u << 10);
}

TEST(FlvParseMetadata, KeepsTheStreamDescriptionOfTheFirstSource) {
    const std::string body = testing::OnMetaDataBody(
        {{"duration", 61.5}, {"width", 512}, {"height", 384}, {"filesize", 1e6}, {"videocodecid", 7}, {"width", 9999}});
    const std::string source = FlvFile({{18, 0, body}, {9, 0, "v"}}, 0x01);
    const Joined joined = Join({source, FlvFile({{18, 0, testing::OnMetaDataBody({{"width", 1}})}})});
    std::string error;
    const std::vector<FlvTag> tags = ReadFlvTags(joined.bytes, error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(tags.size(), 2u);

    // Derived by hand: the onMetaData name, an ECMA array of 5 entries, hasAudio false and hasVideo true from the
    // header flags, then the first width, height, videocodecid and stereo of the source, in the source's order.
    std::string expected = std::string("\x02\x00\x0AonMetaData\x08\x00\x00\x00\x06", 18);
    expected += std::string("\x00\x08hasAudio\x01\x00", 12) + std::string("\x00\x08hasVideo\x01\x01", 12);
    expected += std::string("\x00\x05width\x00\x40\x80\x00\x00\x00\x00\x00\x00", 16);
    expected += std::string("\x00\x06height\x00\x40\x78\x00\x00\x00\x00\x00\x00", 17);
    expected += std::string("\x00\x0Cvideocodecid\x00\x40\x1C\x00\x00\x00\x00\x00\x00", 23);
    expected += std::string("\x00\x06stereo\x01\x01", 10) + std::string("\x00\x00\x09", 3);
    EXPECT_EQ(tags[0].type, 18);
    EXPECT_EQ(tags[0].timestamp, 0u);
    EXPECT_EQ(tags[0].body, expected);
    EXPECT_EQ(tags[1].body, "v");
}

TEST(FlvParseMetadata, BrokenBodiesGiveWhatWasReadBefore) {
    const std::string good = testing::OnMetaDataBody({{"width", 320}});
    std::string deep = std::string("\x02\x00\x0AonMetaData\x03\x00\x05width\x00", 22) + std::string(8, '\0');
    deep += std::string("\x00\x01x", 3);
    for (int i = 0; i < 1000; ++i) {
        deep += std::string("\x03\x00\x01x", 4);
    }
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"whole", good, {"width", "stereo"}},
        {"cut inside the last field", good.substr(0, good.size() - 6), {"width"}},
        {"cut inside the nested object", good.substr(0, 60), {}},
        {"other event name", "\x02\x00\x05onCue" + good.substr(13), {}},
        {"not a string first", good.substr(1), {}},
        {"nesting without end", deep, {"width"}},
        {"strict array with a lying count",
         std::string("\x02\x00\x0AonMetaData\x08\x00\x00\x00\x01\x00\x01k\x0A\xFF\xFF\xFF\xFF\x05", 27),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> names;
        for (const flv::MetaField& field :
             flv::StreamDescription(reinterpret_cast<const uint8_t*>(c.body.data()), c.body.size())) {
            names.push_back(field.name);
        }
        EXPECT_EQ(names, c.names);
    }
}

}  // namespace
}  // namespace quorbel

namespace quorbel {
namespace {

// The walk over a segment before the join: a cut or spliced body, or a file that holds no picture or sound, is
// never taken for a whole FLV file.
TEST(CheckFlvTags, TellsWholeFromBrokenAndFromOtherFiles) {
    const std::vector<testing::FlvTag> tags = {
        {18, 0, std::string(40, 's')}, {9, 0, std::string(1500, 'v')}, {8, 10, std::string(300, 'a')}};
    const std::string whole = testing::FlvFile(tags);
    std::string spliced = whole;
    spliced.erase(900, 37);
    std::string wrongField = whole;
    wrongField[whole.size() - 1] ^= 1;
    const struct {
        const char* name;
        std::string bytes;
        FlvCheck expected;
    } cases[] = {
        {"whole", whole, FlvCheck::Whole},
        {"a longer header", testing::FlvFile(tags, 0x05, 20), FlvCheck::Whole},
        {"cut inside the last tag", whole.substr(0, whole.size() - 10), FlvCheck::Broken},
        {"cut before the last size field", whole.substr(0, whole.size() - 4), FlvCheck::Broken},
        {"bytes cut from the middle", spliced, FlvCheck::Broken},
        {"a size field that disagrees", wrongField, FlvCheck::Broken},
        {"the first 73 bytes", whole.substr(0, 73), FlvCheck::Broken},
        {"a header and no tag", testing::FlvFile({}), FlvCheck::Broken},
        {"only a script tag", testing::FlvFile({tags[0]}), FlvCheck::Broken},
        {"a page", "<html><body>please log in</body></html>\n", FlvCheck::NotFlv},
        {"empty", "", FlvCheck::NotFlv},
    };
    for (const auto& c : cases) {
        const testing::FilePtr file = testing::MemoryFile(c.bytes);
        EXPECT_EQ(CheckFlvTags(file.get()), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace quorbel
