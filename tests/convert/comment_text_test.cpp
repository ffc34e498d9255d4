// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/comment_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "convert/comment_record.h"
#include "tests/support/convert_fixture.h"
#include "tests/support/temp_folder.h"
#include "text/encoding.h"

namespace quorbel {
namespace {

// A text of its own for each index: lengths from empty to longer than a store's chunk, contents that tell the texts
// apart, so that a text read from the wrong place or a freed chunk shows.
std::u16string TextOf(size_t i) {
    size_t length = i % 53;
    if (i % 997 == 500) {
        length = size_t{700} << 10;  // more than a quarter of the largest chunk
    } else if (i % 997 == 1) {
        length = size_t{300} << 10;  // the first text of a store that is longer than its first chunk
    }
    std::u16string text(length, static_cast<char16_t>(u'a' + i % 26));
    if (length != 0) {
        text.back() = static_cast<char16_t>(0x4E00 + i % 0x5000);
    }
    return text;
}

// Texts given by a store are read back whole after the store is gone: across several chunks, with a first text
// longer than the first chunk and texts longer than any chunk holds.
TEST(CommentText, StoredTextsOutliveTheirStore) {
    constexpr size_t kTexts = 12000;  // some 8 MB of them shared
    std::vector<CommentText> texts;
    {
        CommentTextStore store;
        for (size_t i = 0; i < kTexts; ++i) {
            texts.push_back(store.Add(TextOf(i)));
        }
    }
    for (size_t i = 0; i < kTexts; ++i) {
        if (texts[i] != TextOf(i)) {
            FAIL() << "text " << i << " differs";
        }
    }
}

// Copies of loaded records, in a list of their own as the join of videos makes, keep their texts after the loaded
// list is gone, whichever way the file was read: in two parts, beside the making of the records, or on one core.
TEST(CommentText, CopiedRecordsOutliveTheLoadedList) {
    constexpr size_t kComments = 4000;
    std::string attributes = "<i>";
    std::string elements = "<i>";
    for (size_t i = 0; i < kComments; ++i) {
        const std::string text = Utf16ToUtf8(TextOf(i));
        attributes += "<d p=\"" + std::to_string(i) + ",1,25,1,0,0,x,1\">" + text + "</d>\n";
        elements += "<data><playTime>" + std::to_string(i) +
                    "</playTime><message fontsize=\"25\" color=\"1\" mode=\"1\">" + text + "</message></data>\n";
    }
    testing::TempFolder folder;
    const struct {
        const char* name;
        std::string path;
        bool oneCore;
    } cases[] = {
        {"attribute layout", folder.Write("a.xml", attributes + "</i>"), false},
        {"element layout", folder.Write("e.xml", elements + "</i>"), false},
        {"one core", folder.Write("o.xml", attributes + "</i>"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommentList kept;
        CommentText last;
        {
            std::optional<testing::OneCore> oneCore;
            if (c.oneCore) {
                oneCore.emplace();
            }
            CommentList loaded;
            ASSERT_EQ(LoadComments(c.path, loaded, 3.0), kComments);
            for (size_t i = 0; i < loaded.size(); i += 2) {
                kept.push_back(loaded[i]);
            }
            last = loaded.back().text;
        }
        for (size_t i = 0; i < kept.size(); ++i) {
            if (kept[i].text != TextOf(2 * i)) {
                FAIL() << "text " << 2 * i << " differs";
            }
        }
        EXPECT_EQ(last, TextOf(kComments - 1));
    }
}

// Texts made on one thread are copied and released on another while the first goes on adding to the same chunk and
// releases its own copies: the chunk must go exactly once, after the last of them.
TEST(CommentText, TextsAreSharedAcrossThreads) {
    constexpr size_t kTexts = 3000;
    for (int round = 0; round < 4; ++round) {
        auto store = std::make_unique<CommentTextStore>();
        std::vector<CommentText> mine;
        std::vector<CommentText> theirs;
        for (size_t i = 0; i < kTexts; ++i) {
            mine.push_back(store->Add(TextOf(i)));
            theirs.push_back(mine.back());
        }
        bool same = true;
        std::thread other([&same, texts = std::move(theirs)]() mutable {
            std::vector<CommentText> copies;
            for (int pass = 0; pass < 3; ++pass) {
                copies = texts;
                for (size_t i = 0; i < copies.size(); ++i) {
                    same = same && copies[i] == TextOf(i);
                }
            }
            copies.clear();
            texts.clear();
        });
        for (size_t i = kTexts; i < 2 * kTexts; ++i) {
            store->Add(TextOf(i));
        }
        if (round % 2 == 0) {
            store.reset();
        }
        mine.clear();
        store.reset();
        other.join();
        EXPECT_TRUE(same);
    }
}

}  // namespace
}  // namespace quorbel
