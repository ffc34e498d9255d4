// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <random>

#include "convert/comment_record.h"
#include "platform/cancel_flag.h"
#include "tests/support/convert_fixture.h"
#include "tests/support/temp_folder.h"

namespace quorbel {
namespace {

// Builds one comment in the child-element layout: a playTime element, a message element with
// fontsize, color and mode attributes around the text, and a times element. The arguments are
// pasted in unescaped, so a text holding markup must come already escaped, as the "&lt;b&gt;" case
// below does.
std::string Element(const char* time, const char* size, const char* colour, const char* mode, const char* text) {
    return std::string("<data><playTime>") + time + "</playTime><message fontsize=\"" + size + "\" color=\"" + colour +
           "\" mode=\"" + mode + "\">" + text + "</message><times>2009-12-31 23:05:07</times></data>";
}

// The first two elements are ordinary comments. The other three feed values the loader must bend:
// a time that is no numeral, a size past 32 bits, negative and non-numeric colours, a word and an
// empty string for the mode, and a time that overflows.
TEST(LoadComments, ReadsEveryFieldByTheCRules) {
    testing::TempFolder folder;
    const std::string path = folder.Write(
        "c.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><information>" +
                     Element("12.5", "25", "16777215", "1", "白色 white") + Element("3", "37", "255", "5", "blue") +
                     Element(" nan", "4294967297", "-1", "mode", "static") + Element("inf", "-5", "abc", "", "") +
                     Element("1e999", "100000", "4294967295", "4", "&lt;b&gt;😀") + "</information>");
    CommentList list(3);  // whatever was there goes
    // The count returned equals the number of records now in the list, and 4.5 becomes the
    // duration of each record whose mode reads as a number.
    ASSERT_EQ(LoadComments(path, list, 4.5), 5u);
    ASSERT_EQ(list.size(), 5u);

    EXPECT_EQ(list[0].playTime, 12.5);
    EXPECT_EQ(list[0].fontSize, 25);
    // 16777215 is 0xFFFFFF. The stored colour has the red and blue bytes of the input swapped,
    // which leaves white unchanged.
    EXPECT_EQ(list[0].colour, 0xFFFFFFu);
    EXPECT_EQ(list[0].mode, 1);
    EXPECT_EQ(list[0].text, u"白色 white");
    EXPECT_EQ(list[0].duration, 4.5);

    EXPECT_EQ(list[1].colour, 0xFF0000u);  // 255 is blue in 0xRRGGBB
    EXPECT_EQ(list[1].mode, 5);

    EXPECT_EQ(list[2].playTime, 0.0);  // "nan" is no number
    EXPECT_EQ(list[2].fontSize, 1);    // the low 32 bits
    // Both -1 and 4294967295 come out as 0xFFFFFF, the low 24 bits of the 32-bit value.
    EXPECT_EQ(list[2].colour, 0xFFFFFFu);
    EXPECT_EQ(list[2].mode, 0);  // the word "mode": static, shown for 1000 days
    // 1000 days × 86400 seconds = 86400000.
    EXPECT_EQ(list[2].duration, 86400000.0);

    // The word "inf" reads as 0 like " nan" above, while the numeral "1e999" below overflows and
    // keeps its infinity.
    EXPECT_EQ(list[3].playTime, 0.0);
    // Sizes are not clamped: -5 here and 100000 below are kept as written.
    EXPECT_EQ(list[3].fontSize, -5);
    EXPECT_EQ(list[3].colour, 0u);
    EXPECT_EQ(list[3].mode, 0);
    EXPECT_EQ(list[3].text, u"");

    EXPECT_TRUE(std::isinf(list[4].playTime));
    EXPECT_EQ(list[4].fontSize, 100000);
    EXPECT_EQ(list[4].colour, 0xFFFFFFu);
    // Entity references are decoded, and the emoji stays whole, as a surrogate pair in the UTF-16
    // text.
    EXPECT_EQ(list[4].text, u"<b>😀");
    // Whatever the input, the layout fields start at their defaults.
    for (const CommentRecord& record : list) {
        EXPECT_EQ(record.startX, 0);
        EXPECT_EQ(record.excludedLane, -1);
        EXPECT_EQ(record.savedLaneSpeed, -1.0);
    }
}

// In this layout the p attribute holds comma-separated fields: time, mode, size, colour, then more
// that are not checked here. For "2.25,4,18,65280": time 2.25, mode 4, size 18, colour 65280 =
// 0x00FF00, where green is untouched by the byte swap.
TEST(LoadComments, ReadsTheAttributeLayout) {
    testing::TempFolder folder;
    const std::string path = folder.Write("d.xml",
                                          "<i><d p=\"2.25,4,18,65280,1262300707,0,ab12cd,123\">底部\nline</d>"
                                          "<d p=\"-1.95,1,25,16777215,1,0,x,1\">early</d></i>");
    CommentList list;
    ASSERT_EQ(LoadComments(path, list, 3.0), 2u);
    EXPECT_EQ(list[0].playTime, 2.25);
    EXPECT_EQ(list[0].mode, 4);
    EXPECT_EQ(list[0].fontSize, 18);
    EXPECT_EQ(list[0].colour, 0x00FF00u);
    // The newline inside the text is kept as it is.
    EXPECT_EQ(list[0].text, u"底部\nline");
    // A negative time is kept, not clamped to 0.
    EXPECT_EQ(list[1].playTime, -1.95);
}

// Each case expects only the complete comments before the fault. The cut to 50 characters ends the
// second element inside its markup, so only the first counts. The 1 MB text is not broken and must
// still load whole.
TEST(LoadComments, BrokenFilesGiveWhatWasReadBeforeTheFault) {
    testing::TempFolder folder;
    const std::string one = Element("1", "25", "16777215", "1", "first");
    const struct {
        const char* name;
        std::string bytes;
        size_t count;
    } cases[] = {
        {"empty", "", 0},
        {"not XML", "this is not a comment file\n", 0},
        {"truncated in a comment", "<i>" + one + Element("2", "25", "16777215", "1", "second").substr(0, 50), 1},
        {"a 1 MB text", "<i>" + Element("1", "25", "16777215", "1", std::string(1 << 20, 'x').c_str()) + "</i>", 1},
    };
    for (const auto& c : cases) {
        CommentList list;
        EXPECT_EQ(LoadComments(folder.Write("broken.xml", c.bytes), list, 3.0), c.count) << c.name;
    }
    // The list starts with two records so that the empty result proves a missing file still clears
    // it.
    CommentList list(2);
    EXPECT_EQ(LoadComments(folder.File("missing.xml"), list, 3.0), 0u);
    EXPECT_TRUE(list.empty());
}

// The element carries count + 1 attributes, p and the extras. WithAttributes(255) has 256 and is
// accepted below, while WithAttributes(256) has 257 and is refused.
std::string WithAttributes(int count) {
    std::string tag = "<d p=\"1,1,25,0,9,0,x,5\"";
    for (int i = 0; i < count; ++i) {
        tag += " a" + std::to_string(i) + "=\"=\"";  // a quoted '=' is no attribute
    }
    return tag + ">x</d>";
}

// Only opens tags and never closes them: Nested(255) followed by a comment element reaches depth
// 256, which is accepted, and Nested(256) reaches 257, which is refused.
std::string Nested(int depth) {
    std::string open;
    for (int i = 0; i < depth; ++i) {
        open += "<n>";
    }
    return open;
}

// How a file read: refused for what it would cost, or taken; and whether it is a comment document at all.
TEST(LoadComments, TellsRefusedFilesAndFilesThatAreNoCommentDocument) {
    // A refusal drops even the comments read before it, so their count is 0. Markup inside an XML
    // comment or a CDATA section does not count toward the attribute limit. An external document
    // type is allowed, but an internal subset holding ENTITY or ATTLIST declarations is refused.
    // Web pages and plain text are not refused, yet they are no comment document, while an empty
    // information root is one.
    const struct {
        const char* name;
        std::string bytes;
        CommentFileRefusal refusal;
        bool commentDocument;
        size_t comments;
    } cases[] = {
        {"comments", "<i>" + WithAttributes(1) + "</i>", CommentFileRefusal::kNone, true, 1},
        {"no comments", "<?xml version=\"1.0\"?><information></information>", CommentFileRefusal::kNone, true, 0},
        {"cut after a comment", "<i>" + WithAttributes(0) + "<d p=\"1", CommentFileRefusal::kNone, true, 1},
        {"external document type", "<!DOCTYPE i SYSTEM \"i.dtd\"><i>" + WithAttributes(0) + "</i>",
         CommentFileRefusal::kNone, true, 1},
        {"most attributes", "<i>" + WithAttributes(255) + "</i>", CommentFileRefusal::kNone, true, 1},
        {"attributes in a comment and CDATA",
         "<i><!--" + WithAttributes(300) + "--><![CDATA[" + WithAttributes(300) + "]]>" + WithAttributes(0) + "</i>",
         CommentFileRefusal::kNone, true, 1},
        {"one attribute too many", "<i>" + WithAttributes(0) + WithAttributes(256) + "</i>",
         CommentFileRefusal::kTooManyAttributes, false, 0},
        {"entity declarations", "<!DOCTYPE i [<!ENTITY x \"y\">]><i>" + WithAttributes(0) + "</i>",
         CommentFileRefusal::kDeclarations, false, 0},
        {"attribute defaults", "<!DOCTYPE i [<!ATTLIST d b CDATA \"1\">]><i>" + WithAttributes(0) + "</i>",
         CommentFileRefusal::kDeclarations, false, 0},
        {"nested 256 deep", Nested(255) + WithAttributes(0), CommentFileRefusal::kNone, true, 1},
        {"nested 257 deep", Nested(256) + WithAttributes(0), CommentFileRefusal::kTooDeep, false, 0},
        {"web page", "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head></html>", CommentFileRefusal::kNone,
         false, 0},
        {"well-formed web page", "<HTML><body>moved</body></HTML>", CommentFileRefusal::kNone, false, 0},
        {"text", "Not Found", CommentFileRefusal::kNone, false, 0},
        {"empty", "", CommentFileRefusal::kNone, false, 0},
    };
    testing::TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The two leftover records show that every outcome, a refusal included, replaces the
        // list's contents.
        CommentList list(2);
        CommentFileStatus status;
        EXPECT_EQ(LoadComments(folder.Write("c.xml", c.bytes), list, 3.0, status), c.comments);
        EXPECT_EQ(list.size(), c.comments);
        EXPECT_EQ(status.refusal, c.refusal);
        EXPECT_EQ(status.IsCommentDocument(), c.commentDocument);
    }
}

// Raised before the file is read, the cancel flag leaves nothing loaded; raised before the sort, nothing moved.
TEST(LoadComments, StopsWhenTheThreadsFlagIsRaised) {
    testing::TempFolder folder;
    const std::string path = folder.Write("c.xml", "<i>" + WithAttributes(0) + WithAttributes(0) + "</i>");
    // The flag is already raised, so the load stops at its first check of it.
    std::atomic<bool> cancel{true};
    // The scope binds this flag for the loads made while it lives, here until the end of the test.
    const CancelScope scope(&cancel);
    CommentList list;
    CommentFileStatus status;
    EXPECT_EQ(LoadComments(path, list, 3.0, status), 0u);
    EXPECT_TRUE(status.cancelled);
    EXPECT_TRUE(list.empty());
}

// Only the first differing index is reported and the loop then stops, so a single shifted record
// does not flood the output. The layout fields such as startX are not compared.
void ExpectSameRecords(const CommentList& got, const CommentList& expected) {
    EXPECT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < std::min(got.size(), expected.size()); ++i) {
        const CommentRecord& a = got[i];
        const CommentRecord& b = expected[i];
        // Bit for bit, so that NaN times compare and -0 is told from 0.
        if (!(std::memcmp(&a.playTime, &b.playTime, sizeof(double)) == 0 && a.text == b.text && a.colour == b.colour &&
              a.fontSize == b.fontSize && a.mode == b.mode && a.duration == b.duration)) {
            ADD_FAILURE() << "records differ at " << i;
            break;
        }
    }
}

// Beyond matching records, a split read must agree on how the file ended: opened, well-formed,
// cancelled, the refusal, the root and the count.
void ExpectSameStatus(const CommentFileStatus& got, const CommentFileStatus& expected) {
    EXPECT_EQ(got.opened, expected.opened);
    EXPECT_EQ(got.wellFormed, expected.wellFormed);
    EXPECT_EQ(got.cancelled, expected.cancelled);
    EXPECT_EQ(got.refusal, expected.refusal);
    EXPECT_EQ(got.root, expected.root);
    EXPECT_EQ(got.comments, expected.comments);
}

// Loads the file with threads and on one core, which reads it in one pass, and expects the same records and status;
// loaded in time order, the records must be those of the one pass sorted. Returns how it read on one core.
CommentFileStatus ExpectSameOnOneCoreAsOnTwo(const std::string& path) {
    CommentList two;
    CommentFileStatus twoStatus;
    // Read with whatever threads the machine allows; this is the result checked against the
    // one-core read.
    const size_t twoCount = LoadComments(path, two, 3.0, twoStatus);
    CommentList one;
    CommentFileStatus oneStatus;
    {
        // OneCore holds only inside this block, so the time-ordered load below runs with threads
        // again.
        const testing::OneCore oneCore;
        EXPECT_EQ(LoadComments(path, one, 3.0, oneStatus), twoCount);
    }
    ExpectSameRecords(two, one);
    ExpectSameStatus(twoStatus, oneStatus);

    CommentList sorted;
    CommentFileStatus sortedStatus;
    EXPECT_EQ(LoadCommentsInTimeOrder(path, sorted, 3.0, sortedStatus), twoCount);
    // Sorting the one-pass records gives the reference that LoadCommentsInTimeOrder must match
    // record for record, including the order of equal times.
    SortCommentsByTime(one);
    ExpectSameRecords(sorted, one);
    ExpectSameStatus(sortedStatus, oneStatus);
    return oneStatus;
}

// The file is parsed on a second thread where there is a core for it; what is read must not depend on that, across
// many blocks of comments, a text longer than a block, a fault or a refusal after many comments.
TEST(LoadComments, ReadsTheSameOnOneCoreAsOnTwo) {
    std::string many = "<i>";
    for (int i = 0; i < 20000; ++i) {
        // Times repeat every 997 comments, so ties are common, and the colour and the text carry
        // i, so any reordering among ties shows up.
        many += "<d p=\"" + std::to_string(i % 997) + ".25," + std::to_string(1 + i % 5) + ",25," + std::to_string(i) +
                ",0,0,x,1\">弹幕 " + std::to_string(i) + "</d>";
    }
    // 3 << 20 = 3 MB of text, used twice so that one text spans more than one block.
    const std::string longText = Element("7", "25", "1", "1", std::string(3 << 20, 'y').c_str());
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"many comments", many + "</i>"},
        {"cut after many", many + "<d p=\"1"},
        {"refused after many", many + WithAttributes(256) + "</i>"},
        {"a text of several blocks", "<i>" + Element("1", "25", "1", "1", "a") + longText + longText + "</i>"},
    };
    testing::TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CommentFileStatus one = ExpectSameOnOneCoreAsOnTwo(folder.Write("c.xml", c.bytes));
        // Each case must yield comments or a refusal, so none of them can pass by reading nothing
        // at all.
        EXPECT_TRUE(one.comments != 0 || one.refusal != CommentFileRefusal::kNone);
    }
}

// A large file is read as two parts at once, split at the first `<d` after its middle; whatever lies there must read
// as in one pass.
TEST(LoadComments, ReadsTheSameWhereALargeFileSplits) {
    const auto comments = [](int from, int count, const char* text) {
        std::string out;
        for (int i = from; i < from + count; ++i) {
            // Times cycle through 613 values and the colour carries i. The newline after each
            // element puts loose whitespace between comments.
            out +=
                "<d p=\"" + std::to_string(i % 613) + ".5,1,25," + std::to_string(i) + ",0,0,x,1\">" + text + "</d>\n";
        }
        return out;
    };
    const std::string front = comments(0, 8000, "前 front");
    const std::string back = comments(8000, 8000, "后 back");
    // Each middle is symmetric enough that the split falls inside it.
    const auto around = [&](const std::string& middle) { return "<i>\n" + front + middle + back + "</i>\n"; };
    const std::string inner = comments(0, 40, "inner");
    std::string tiny;
    // Self-closing elements whose p holds only a time, far shorter than the generated comments, so
    // many of them fit around the middle.
    for (int i = 0; i < 30000; ++i) {
        tiny += "<d p=\"" + std::to_string(i * 7 % 613) + "\"/>";
    }
    // Each case puts something near the split that a reader starting at the first `<d` after the
    // middle could misread. These include `<d` hidden in an XML comment, in CDATA or in a
    // comment's text, references, faults and refusals past the middle, and roots other than a
    // plain i. The case with a start before the root hides `<i>` in an XML comment, a processing
    // instruction and attribute values, so finding the root by scanning for the first '<' or '>'
    // would misplace it.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"plain", around("")},
        {"a start before the root",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- <i> --><?pi <i>?>"
         "<!DOCTYPE i SYSTEM \"i.dtd\">\n<i a=\"&lt;d >\" b='>'>" +
             front + back + "</i>"},
        {"another encoding declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><i>" + front + back + "</i>"},
        {"a default namespace", "<i xmlns=\"urn:c\">" + front + back + "</i>"},
        {"a CDATA section", around("<d p=\"1,1,25,1,0,0,x,1\"><![CDATA[" + inner + "]]></d>")},
        {"an XML comment", around("<!--" + inner + "-->")},
        {"comments inside a comment", around("<d p=\"2,1,25,1,0,0,x,1\">" + inner + "</d>")},
        {"character and entity references", around(comments(0, 40, "&lt;&amp;&#x5f39;&#38;"))},
        {"an undeclared entity",
         around(comments(0, 20, "ok") + "<d p=\"3,1,25,1,0,0,x,1\">&nbsp;</d>" + comments(0, 20, "ok"))},
        {"a broken element", around(comments(0, 20, "ok") + "<d p=\"4,1,25,1,0,0,x,1\">x</e>" + comments(0, 20, "ok"))},
        {"loose text", around(comments(0, 20, "ok") + "loose" + comments(0, 20, "ok"))},
        {"a start tag cut by the split", around(comments(0, 20, "ok") + "<x " + comments(0, 20, "ok"))},
        {"too many attributes after the split", around(inner + WithAttributes(300) + inner)},
        {"cut in the back half", "<i>" + front + back.substr(0, back.size() / 2)},
        {"a comment for a root", "<d p=\"5,1,25,1,0,0,x,1\">" + front + back + "</d>"},
        {"an empty root", "<i/>" + front + back},
        {"times that are not numbers", "<i>" + front + comments(0, 2, "") + "<d p=\"nan,1,25,1,0,0,x,1\">n</d>" + back +
                                           "<d p=\"-nan,1,25,1,0,0,x,1\">n</d>\n</i>"},
        {"comments shorter than any real one", "<i>" + tiny + "</i>"},
        {"a time that is not a number in the back half",
         "<i>" + front + back + "<d p=\"nan,1,25,1,0,0,x,1\">n</d>\n</i>"},
    };
    testing::TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSameOnOneCoreAsOnTwo(folder.Write("c.xml", c.bytes));
    }
}

TEST(SortCommentsByTime, IsStableByPlayTime) {
    std::mt19937 random(3);
    for (int round = 0; round < 20; ++round) {
        CommentList list;
        // The first round is long enough for the sort to take two threads.
        const int count = round == 0 ? 150000 : std::uniform_int_distribution<int>(0, 2000)(random);
        for (int i = 0; i < count; ++i) {
            CommentRecord record;
            // Multiples of 0.5 from -2.5 to 25, only 56 values, so nearly every time is tied.
            record.playTime = std::uniform_int_distribution<int>(-5, 50)(random) * 0.5;
            if (record.playTime == 0.0 && i % 2 == 1) {
                record.playTime = -0.0;  // equal to 0.0, so it keeps its place among them
            }
            // Times at the ends of the range and below the normal numbers.
            constexpr double kFar[] = {HUGE_VAL, -HUGE_VAL, 1e300, -1e300, 4.9e-324, -4.9e-324, 2.2e-308, 7200.01};
            // Every 61st record takes the next kFar value in turn, so infinities, subnormals and
            // the largest magnitudes mix with the ordinary times.
            if (i % 61 == 0) {
                record.playTime = kFar[static_cast<size_t>(i / 61) % std::size(kFar)];
            }
            // The mode holds the original index, which checks the order among ties. The text
            // length is i % 40, which checks that the text moves with its record.
            record.mode = i;
            record.text = std::u16string(static_cast<size_t>(i % 40), u'x');
            list.push_back(record);
        }
        CommentList expected = list;
        // The reference is std::stable_sort with a plain < on playTime, so -0.0 and 0.0 tie and
        // keep their input order.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const CommentRecord& a, const CommentRecord& b) { return a.playTime < b.playTime; });
        SortCommentsByTime(list);
        ASSERT_EQ(list.size(), expected.size());
        for (size_t i = 0; i < list.size(); ++i) {
            ASSERT_EQ(list[i].mode, expected[i].mode) << round << " at " << i;
            ASSERT_EQ(list[i].text, expected[i].text);
        }
    }
}

}  // namespace
}  // namespace quorbel
