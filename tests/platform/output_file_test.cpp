// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/output_file.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/temp_folder.h"

namespace quorbel {
namespace {

using testing::ReadFileBytes;
using testing::TempFolder;

// Each case writes "FLV" into a fresh folder's file and then runs its ending. Once the object
// leaves its scope, only the committed file stays. Dropping the object, Discard, moving it into an
// object that then dies, and assigning an empty file over it all remove the file.
TEST(OutputFile, StaysOnlyWhenCommitted) {
    struct Case {
        const char* name;
        std::function<void(OutputFile&)> end;  // what the writer does last
        bool stays;
    };
    const Case cases[] = {
        {"committed", [](OutputFile& file) { EXPECT_TRUE(file.Commit()); }, true},
        {"let go", [](OutputFile&) {}, false},
        {"discarded", [](OutputFile& file) { file.Discard(); }, false},
        {"moved away and let go", [](OutputFile& file) { OutputFile other = std::move(file); }, false},
        {"replaced by another", [](OutputFile& file) { file = OutputFile(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder.File("video.flv");
        {
            OutputFile file = OutputFile::Create(path, Creation::kNew);
            ASSERT_TRUE(file);
            EXPECT_TRUE(file.Write("FLV"));
            c.end(file);
        }
        EXPECT_EQ(std::filesystem::exists(path), c.stays);
        if (c.stays) {
            EXPECT_EQ(ReadFileBytes(path), "FLV");
        }
    }
}

// WriteLimit{4} allows four bytes. "abc" uses three, so "def" fits only "d": that Write fails with
// ENOSPC but keeps the "d". Commit still succeeds and leaves "abcd".
TEST(OutputFile, FullDiskFailsTheWriteWithWhatFits) {
    TempFolder folder;
    const std::string path = folder.File("joined.flv");
    OutputFile file = OutputFile::Create(path, Creation::kReplace, WriteLimit{4});
    ASSERT_TRUE(file);
    EXPECT_TRUE(file.Write("abc"));
    // errno is cleared so the check below sees only what the failed Write set.
    errno = 0;
    EXPECT_FALSE(file.Write("def"));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_TRUE(file.Commit());
    EXPECT_EQ(ReadFileBytes(path), "abcd");
}

TEST(OutputFile, NeverRemovesWhatItDidNotMake) {
    TempFolder folder;
    // A file already under the name when a new one is asked for.
    const std::string taken = folder.Write("taken.xml", "theirs");
    // kNew refuses a name that is already held, with EEXIST, and leaves that file's bytes alone.
    EXPECT_FALSE(OutputFile::Create(taken, Creation::kNew));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadFileBytes(taken), "theirs");

    // A link planted at the name: neither written through nor removed, nor its target.
    const std::string target = folder.Write("target", "kept");
    const std::string link = folder.File("link.flv");
    std::filesystem::create_symlink(target, link);
    // kReplace fails on a symlink; the link stays a link and its target keeps its bytes.
    EXPECT_FALSE(OutputFile::Create(link, Creation::kReplace));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFileBytes(target), "kept");

    // Another program put a file under the name while this one was being written.
    const std::string path = folder.File("video.flv");
    {
        OutputFile file = OutputFile::Create(path, Creation::kNew);
        ASSERT_TRUE(file);
        // The name is unlinked and retaken while the object is still open. When the object ends
        // uncommitted, its clean-up must leave the newcomer's "another" in place.
        ASSERT_EQ(::unlink(path.c_str()), 0);
        folder.Write("video.flv", "another");
    }
    EXPECT_EQ(ReadFileBytes(path), "another");
}

// CreateNamedByUser follows the link, unlike Create with kReplace above: the committed bytes
// replace the target's "old", and the link itself stays a symlink.
TEST(OutputFile, AFileNamedByTheUserIsWrittenThroughItsLink) {
    TempFolder folder;
    const std::string target = folder.Write("target.mpg", "old");
    const std::string link = folder.File("joined.mpg");
    std::filesystem::create_symlink(target, link);
    OutputFile file = OutputFile::CreateNamedByUser(link);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file.Write("new"));
    EXPECT_TRUE(file.Commit());
    EXPECT_EQ(ReadFileBytes(target), "new");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

}  // namespace
}  // namespace quorbel
