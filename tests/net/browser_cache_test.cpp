// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/browser_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/browser_cache_entries.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace quorbel {
namespace {

using testing::CacheEntry;
using testing::TempFolder;

// HOME points at a fresh folder and XDG_CACHE_HOME is emptied, so each lookup sees only the
// entries a test puts there. The ScopedEnv members are declared after home_, so they are set after
// the folder exists and restored before it goes.
class BrowserCacheTest : public ::testing::Test {
  protected:
    // Puts an entry under HOME/.cache/mozilla/firefox in the named profile and returns the entry's
    // path.
    std::string Put(const std::string& profile, const std::string& name, const std::string& bytes) {
        return testing::PutCacheEntry(home_.Path() + "/.cache/mozilla/firefox", profile, name, bytes);
    }

    TempFolder home_;
    testing::ScopedEnv homeEnv_{"HOME", home_.Path()};
    testing::ScopedEnv cacheEnv_{"XDG_CACHE_HOME", ""};  // empty: not set
};

TEST_F(BrowserCacheTest, FindsCompleteEntriesOfBothVersionsByTheirAddress) {
    const std::string big(300000, 'B');  // two chunk hashes
    const std::string v3 = Put("abcd.default", "0A1B", CacheEntry(3, "a,:http://h/a.flv", "FLV-a"));
    const std::string v4 = Put("efgh.default-release", "2C3D",
                               CacheEntry(4, "O^partitionKey=%28http%2C127.0.0.1%29,:http://h/b.flv", big));
    // The true argument makes this entry encrypted, and found[2] must then be empty.
    Put("efgh.default-release", "4E5F", CacheEntry(4, "a,:http://h/c.flv", "secret", true));
    const std::string cut = CacheEntry(3, ":http://h/d.flv", "0123456789");
    // The first cut drops the 10 bytes that sit just before the last 4, and the second keeps only
    // the first 6 and the last 4; both must read as truncated.
    Put("abcd.default", "6071", cut.substr(0, cut.size() - 14) + cut.substr(cut.size() - 4));
    Put("abcd.default", "6072", cut.substr(0, 6) + cut.substr(cut.size() - 4));
    Put("abcd.default", "8293", "tiny");
    Put("abcd.default", "A4B5", CacheEntry(3, "a,:http://h/e.flv?x=1", "longer address"));
    // Here the address appears only after the colon of another address, which must not count as a
    // match.
    Put("abcd.default", "C6D7", CacheEntry(3, "a,:http://evil/r?u=:http://h/f.flv", "nested address"));
    Put("abcd.default", "E8F9", CacheEntry(3, "a,:http://h/f.flv", "") + "junk after the trailer");

    // The last address repeats the first. found[6] must name the same entry as found[0], showing
    // one result per address, in order, even for duplicates.
    const std::vector<std::string> addresses = {"http://h/a.flv", "http://h/b.flv", "http://h/c.flv", "http://h/d.flv",
                                                "http://h/e.flv", "http://h/f.flv", "http://h/a.flv"};
    const std::vector<std::optional<CachedBody>> found = FindInBrowserCache(addresses);
    ASSERT_EQ(found.size(), addresses.size());
    ASSERT_TRUE(found[0]);
    EXPECT_EQ(found[0]->entryPath, v3);
    // 5 is the length of the body "FLV-a".
    EXPECT_EQ(found[0]->size, 5u);
    ASSERT_TRUE(found[1]);
    EXPECT_EQ(found[1]->entryPath, v4);
    EXPECT_EQ(found[1]->size, big.size());
    EXPECT_FALSE(found[2]) << "encrypted";
    EXPECT_FALSE(found[3]) << "truncated";
    EXPECT_FALSE(found[4]) << "the key names a longer address";
    EXPECT_FALSE(found[5]) << "only inside another address, or a broken trailer";
    ASSERT_TRUE(found[6]);
    EXPECT_EQ(found[6]->entryPath, v3);
}

TEST_F(BrowserCacheTest, OnlyAWholePlainOkResponseIsUsed) {
    const std::string body = "0123456789";
    const struct {
        const char* name;
        std::string head;
        bool used;
    } cases[] = {
        {"200 with its length", "HTTP/1.1 200 OK\r\ncontent-length: 10\r\n", true},
        {"200 compressed as identity", "HTTP/1.1 200 OK\r\nContent-Encoding: identity\r\nContent-Length: 10\r\n", true},
        {"a download cut off: longer length", "HTTP/1.1 200 OK\r\nContent-Length: 4000\r\n", false},
        {"no length", "HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\n", false},
        {"a redirect", "HTTP/1.1 302 Found\r\nLocation: http://h/x\r\nContent-Length: 10\r\n", false},
        {"an error page", "HTTP/1.1 404 Not Found\r\nContent-Length: 10\r\n", false},
        {"status 2000", "HTTP/1.1 2000 OK\r\nContent-Length: 10\r\n", false},
        {"compressed", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 10\r\n", false},
        {"no status line", "Content-Length: 10\r\n", false},
    };
    // Each case overwrites entry E1, so at every lookup the cache holds only that case's head.
    // "status 2000" checks that a longer number starting with 200 is not taken as 200.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put("p.default", "E1", CacheEntry(4, "a,:http://h/a.flv", body, false, c.head));
        EXPECT_EQ(FindInBrowserCache({"http://h/a.flv"})[0].has_value(), c.used);
    }
}

TEST_F(BrowserCacheTest, TheXdgCacheFolderIsSearchedWhenSet) {
    TempFolder cache;
    testing::ScopedEnv cacheEnv("XDG_CACHE_HOME", cache.Path());
    testing::PutCacheEntry(cache.Path() + "/mozilla/firefox", "p.default", "E1",
                           CacheEntry(3, "a,:http://h/a.flv", "in the XDG cache"));
    const std::optional<CachedBody> found = FindInBrowserCache({"http://h/a.flv"})[0];
    ASSERT_TRUE(found);
    // 16 is the length of "in the XDG cache".
    EXPECT_EQ(found->size, 16u);
}

TEST_F(BrowserCacheTest, NewestOfSeveralMatchesWinsAndAMissingCacheFindsNothing) {
    // The home cache is still empty here, so nothing is found.
    EXPECT_FALSE(FindInBrowserCache({"http://h/a.flv"})[0]);

    const std::string older = Put("one.default", "11", CacheEntry(3, "a,:http://h/a.flv", "old"));
    const std::string newer = Put("two.default", "22", CacheEntry(4, "O^partitionKey=x,:http://h/a.flv", "new"));
    // Sets the access and modification times of older back to 1000000000 seconds after the epoch,
    // so newer, which was just written, has the later time.
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, older.c_str(), times, 0);
    std::optional<CachedBody> found = FindInBrowserCache({"http://h/a.flv"})[0];
    ASSERT_TRUE(found);
    EXPECT_EQ(found->entryPath, newer);

    // An explicit root is searched instead of the home folder's.
    TempFolder other;
    // An empty root finds nothing, even though the home cache holds a match.
    EXPECT_FALSE(FindInBrowserCache({"http://h/a.flv"}, other.Path())[0]);
    found = FindInBrowserCache({"http://h/a.flv"}, home_.Path() + "/.cache/mozilla/firefox")[0];
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace quorbel
