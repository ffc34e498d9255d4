// SPDX-License-Identifier: GPL-3.0-or-later
// Comment files of every form the converter reads, written by hand, loaded as a conversion loads them.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "components/comment_forms.h"
#include "convert/comment_list_conversion.h"
#include "convert/comment_record.h"
#include "tests/support/temp_folder.h"

namespace quorbel {
namespace {

// What a loaded comment must be: colour as the file writes it, 0xRRGGBB.
struct Expected {
    double time;
    int mode;
    int size;
    uint32_t colour;
    std::u16string text;
};

// ASSERT_EQ in this void helper returns from the helper alone. A size mismatch skips the
// per-comment checks but not the caller's other cases.
void ExpectComments(const CommentList& list, const std::vector<Expected>& expected, const std::string& name) {
    ASSERT_EQ(list.size(), expected.size()) << name;
    for (size_t i = 0; i < expected.size(); ++i) {
        const CommentRecord& got = list[i];
        const Expected& want = expected[i];
        // Times come from divisions such as vpos 1234 / 100, which are not exact in binary, so
        // they are compared within 1e-9.
        EXPECT_NEAR(got.playTime, want.time, 1e-9) << name << " #" << i;
        EXPECT_EQ(got.mode, want.mode) << name << " #" << i;
        EXPECT_EQ(got.fontSize, want.size) << name << " #" << i;
        // The record does not hold the file's 0xRRGGBB value but what SwapRedBlue makes of it.
        EXPECT_EQ(got.colour, SwapRedBlue(static_cast<int32_t>(want.colour))) << name << " #" << i;
        EXPECT_EQ(got.text, want.text) << name << " #" << i;
    }
}

// vpos counts hundredths: 150 gives 1.5 s, 1234 gives 12.34 s and -20 gives 0. The mail words ue
// and shita pick top and bottom, red, purple2 and #00FF80 pick the colour, big and small pick the
// size, and foo is ignored. Number 4's /cmd text is dropped as a command. Number 5 has no vpos and
// number 6 a vpos that is no number, and each is dropped with a note.
const char kChatXml[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<packet>\n<thread thread=\"1\" last_res=\"5\" ticket=\"x\"/>\n"
    "<chat thread=\"1\" no=\"1\" vpos=\"150\" date=\"1600000000\" mail=\"foo ue red big\" user_id=\"a\">top red "
    "big</chat>\n"
    "<chat thread=\"1\" no=\"2\" vpos=\"-20\" mail=\"shita #00FF80 small\" user_id=\"b\">bottom</chat>\n"
    "<chat thread=\"1\" no=\"3\" vpos=\"1234\" mail=\"purple2\">plain &amp; simple</chat>\n"
    "<chat thread=\"1\" no=\"4\" vpos=\"300\" mail=\"white2\">/cmd x</chat>\n"
    "<chat thread=\"1\" no=\"5\" mail=\"ue\">no time</chat>\n"
    "<chat thread=\"1\" no=\"6\" vpos=\"soon\">bad time</chat>\n"
    "</packet>\n";

// A byte-order mark, spaced, escapes with a surrogate pair; items of both kinds, out of time order.
const char kChatJson[] =
    "\xEF\xBB\xBF[\n  {\"ping\": {\"content\": \"rs:0\"}},\n  {\"thread\": {\"resultcode\": 0, \"thread\": \"1\"}},\n"
    "  {\"leaf\": {\"thread\": \"1\", \"count\": 2}},\n"
    "  {\"chat\": {\"thread\": \"1\", \"no\": 7, \"vpos\": 500, \"date\": 1600000000, \"mail\": \"shita blue\", "
    "\"user_id\": \"a\", \"content\": \"\\u3053\\u3093 \\ud83d\\ude00\"}},\n"
    "  {\"chat\": {\"thread\": \"1\", \"no\": 8, \"vpos\": 100, \"content\": \"no mail\"}},\n"
    "  {\"chat\": {\"thread\": \"1\", \"no\": 9, \"content\": \"no vpos\"}},\n"
    "  {\"id\":\"x1\",\"no\":1,\"vposMs\":2500,\"body\":\"flat\",\"commands\":[\"ue\",\"big\",\"#112233\"],"
    "\"score\":0,\"extra\":{\"n\":[1,2,{\"deep\":[[[]]]}]}},\n"
    "  {\"id\":\"x2\",\"vposMs\":\"soon\",\"body\":\"bad\"}\n]\n";

// c is read by position as time, decimal colour, mode, size and more: "12.5,16711680,1,25,..."
// gives 12.5 s, 0xFF0000, mode 1, size 25. Mode 6 reads as mode 1 with a reverse note, mode 7 with
// an object for m as positioned, and mode 8 is a script and dropped. A \r in m becomes a line
// break. The items without m or without c are the two missing fields, white is the bad field, and
// the arrays before the third are passed over.
const char kNestedJson[] =
    "[[{\"k\":1}],[],[{\"c\":\"12.5,16711680,1,25,u1,1600000000,id1\",\"m\":\"red scroll\"},"
    "{\"c\":\"3,65280,5,18,u2,1600000001\",\"m\":\"top\\rnext line\"},"
    "{\"c\":\"4,255,6,25,u\",\"m\":\"reverse\"},"
    "{\"c\":\"5,16777215,7,25,u,0\",\"m\":{\"n\":\"positioned\",\"p\":{\"x\":500,\"y\":800},\"l\":3}},"
    "{\"c\":\"6,16777215,8,25,u,0\",\"m\":\"script\"},"
    "{\"c\":\"7,16777215,1,25\"},{\"m\":\"no c\"},{\"c\":\"8,white,1,25,u,0\",\"m\":\"bad colour\"}]]";

// A hostile count is never taken as room to reserve.
const char kCountJson[] =
    "{\"count\":1e300,\"comments\":[{\"cid\":1,\"p\":\"1.25,1,16777215,u1\",\"m\":\"first\"},"
    "{\"cid\":2,\"p\":\"2,5,255,u2\",\"m\":\"top blue\"},{\"cid\":3,\"p\":\"x,4,0,u3\",\"m\":\"bad time\"},"
    "{\"cid\":4,\"p\":\"3,4,0,u4\",\"m\":\"black bottom\"}]}";

// Only the d elements are comments. chatserver, chatid, maxlimit and RecorderInfo are passed over
// without a note, and gift and sc are counted apart.
const char kLiveXml[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<?xml-stylesheet type=\"text/xsl\" href=\"#s\"?>\n"
    "<i><chatserver>chat.example</chatserver><chatid>1</chatid><maxlimit>1000</maxlimit>\n"
    "<RecorderInfo version=\"1.0\" start=\"2024-01-01T00:00:00+08:00\" />\n"
    "<d p=\"3.5,1,25,16777215,1700000000123,0,1234,0\" user=\"alice\">live one</d>\n"
    "<gift ts=\"4.2\" user=\"bob\" uid=\"2\" giftname=\"flower\" giftcount=\"1\"></gift>\n"
    "<sc ts=\"5\" user=\"carol\" uid=\"3\" price=\"30\" time=\"60\">paid text</sc>\n"
    "<d p=\"7,5,25,255,1700000000456,0,5678,0\" user=\"erin\">live top</d>\n</i>\n";

// As another converter writes one: styles named for their kind, a stage of its own, sizes relative to 50.
const char kOtherScript[] =
    "[Script Info]\nScriptType: v4.00+\nPlayResX: 1920\nPlayResY: 1080\n\n[V4+ Styles]\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
    "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, "
    "MarginV, Encoding\n"
    "Style: R2L,Sans,50,&H00FFFFFF,&H00FFFFFF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,1,0,7,0,0,0,1\n"
    "Style: TOP,Sans,50,&H00FFFFFF,&H00FFFFFF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,1,0,8,0,0,0,1\n"
    "Style: BTM,Sans,50,&H0000FF00,&H00FFFFFF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,1,0,2,0,0,0,1\n\n"
    "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
    "Dialogue: 2,0:00:01.50,0:00:09.50,R2L,,0,0,0,,{\\move(1920,50,-200,50)}scrolling one\n"
    "Dialogue: 2,0:00:02.00,0:00:06.00,TOP,,0,0,0,,{\\an8\\pos(960,10)\\c&H0000FF&}red top\n"
    "Dialogue: 2,0:01:03.25,0:01:07.25,BTM,,0,0,0,,{\\an2\\pos(960,1070)\\fs72}big green bottom\n"
    "Dialogue: 2,0:00:04.00,0:00:08.00,R2L,,0,0,0,,{\\move(-200,100,1920,100)}left to right\n"
    "Dialogue: 2,0:00:05.00,0:00:08.00,R2L,,0,0,0,,{\\pos(200,900)\\1c&HFF0000&\\fs32}off centre\n"
    "Comment: 0,0:00:05.00,0:00:08.00,R2L,,0,0,0,,not a comment\n"
    "Dialogue: 2,0:00:06.00,0:00:08.00,R2L,,0,0,0,,{\\move(1920,150,-200,150)}a\\Nb, \\{x\\}\n"
    "Dialogue: 2,0:00:07.00\n"
    "Dialogue: 2,later,0:00:08.00,R2L,,0,0,0,,bad time\n";

// Chat JSON traced: the wrapper items ping, thread and leaf give nothing. vpos 500 with shita blue
// gives 5 s, bottom, 0x0000FF. The flat item's vposMs 2500 gives 2.5 s, and its commands give top,
// size 36 and 0x112233. Number 9 lacks vpos and x2's vposMs is no number, which accounts for the
// two notes.
TEST(CommentForms, EveryFormLoadsToTheCommentsItHolds) {
    // Count JSON traced: p is time, mode, colour, user, so "2,5,255,u2" gives 2 s, top, 0x0000FF,
    // with size 25 by default. The time x is the one bad field.
    const struct {
        const char* name;
        std::string bytes;
        CommentForm form;
        std::vector<Expected> comments;  // in time order
        std::vector<std::pair<CommentNote, size_t>> notes;
    } cases[] = {
        {"chat.xml",
         kChatXml,
         CommentForm::kChatXml,
         {{0, 4, 16, 0x00FF80, u"bottom"},  // a negative vpos is 0
          {1.5, 5, 36, 0xFF0000, u"top red big"},
          {12.34, 1, 25, 0x6633CC, u"plain & simple"}},
         {{CommentNote::kCommand, 1}, {CommentNote::kMissingField, 1}, {CommentNote::kBadField, 1}}},
        {"c.comments.json",
         kChatJson,
         CommentForm::kChatJson,
         {{1, 1, 25, 0xFFFFFF, u"no mail"}, {2.5, 5, 36, 0x112233, u"flat"}, {5, 4, 25, 0x0000FF, u"こん 😀"}},
         {{CommentNote::kMissingField, 1}, {CommentNote::kBadField, 1}}},
        {"nested.json",
         kNestedJson,
         CommentForm::kNestedJson,
         {{3, 5, 18, 0x00FF00, u"top\nnext line"},
          {4, 1, 25, 0x0000FF, u"reverse"},
          {5, 4, 25, 0xFFFFFF, u"positioned"},  // in the lower half of the stage
          {12.5, 1, 25, 0xFF0000, u"red scroll"}},
         {{CommentNote::kScript, 1},
          {CommentNote::kMissingField, 2},
          {CommentNote::kBadField, 1},
          {CommentNote::kReverse, 1},
          {CommentNote::kPositioned, 1}}},
        {"count.json",
         kCountJson,
         CommentForm::kCountJson,
         {{1.25, 1, 25, 0xFFFFFF, u"first"}, {2, 5, 25, 0x0000FF, u"top blue"}, {3, 4, 25, 0, u"black bottom"}},
         {{CommentNote::kBadField, 1}}},
        {"live.xml",
         kLiveXml,
         CommentForm::kSite,
         {{3.5, 1, 25, 0xFFFFFF, u"live one"}, {7, 5, 25, 0x0000FF, u"live top"}},
         {}},
        {"other.ass",
         kOtherScript,
         CommentForm::kScript,
         {{1.5, 1, 25, 0xFFFFFF, u"scrolling one"},
          {2, 5, 25, 0xFF0000, u"red top"},
          {4, 1, 25, 0xFFFFFF, u"left to right"},
          {5, 4, 16, 0x0000FF, u"off centre"},
          {6, 1, 25, 0xFFFFFF, u"a\nb, {x}"},
          {63.25, 4, 36, 0x00FF00, u"big green bottom"}},
         {{CommentNote::kReverse, 1},
          {CommentNote::kPositioned, 1},
          {CommentNote::kMissingField, 1},
          {CommentNote::kBadField, 1}}},
    };
    // Script traced: the style font size 50 gives 25, \fs72 gives 36 and \fs32 gives 16. Override
    // colours are written blue, green, red, so &H0000FF& is 0xFF0000 and &HFF0000& is 0x0000FF. A
    // \move towards the right is a reverse comment, and \pos(200,900) without \an is a positioned
    // bottom one. The Comment line is no dialogue and leaves no note. The line cut after its start
    // time is the missing field and the start time later is the bad one.
    for (const auto& c : cases) {
        testing::TempFolder folder;
        const std::string path = folder.Write(c.name, c.bytes);
        // The head shows JSON; its structure tells which.
        const bool json = c.form == CommentForm::kNestedJson || c.form == CommentForm::kCountJson;
        EXPECT_EQ(DetectCommentForm(path), json ? CommentForm::kChatJson : c.form) << c.name;
        CommentList list;
        CommentFileStatus status;
        EXPECT_EQ(LoadCommentsInTimeOrder(path, list, 3.0, status), c.comments.size()) << c.name;
        EXPECT_EQ(status.form, c.form) << c.name;
        EXPECT_TRUE(status.wellFormed) << c.name;
        EXPECT_TRUE(status.IsCommentDocument()) << c.name;
        ExpectComments(list, c.comments, c.name);
        CommentNotes notes;
        // The counts are compared whole, so any note not listed here must not be counted at all.
        for (const auto& [note, count] : c.notes) {
            notes[note] = count;
        }
        EXPECT_EQ(status.notes.counts, notes.counts) << c.name;
    }
}

// Exactly gift and sc are counted, by element name, so the site's own elements such as chatserver
// and RecorderInfo are not taken as others.
TEST(CommentForms, LiveRecordingsCountTheElementsBesideTheComments) {
    testing::TempFolder folder;
    CommentList list;
    CommentFileStatus status;
    LoadComments(folder.Write("live.xml", kLiveXml), list, 3.0, status);
    EXPECT_EQ(list.size(), 2u);
    const std::map<std::string, size_t> others = {{"gift", 1}, {"sc", 1}};
    EXPECT_EQ(status.notes.otherElements, others);
}

// The form is told by the content, never by the name; what is none of them is said to be so.
TEST(CommentForms, FormsAreToldByTheirContent) {
    // The head is read past a byte-order mark, the XML declaration, comments, a stylesheet
    // instruction and a DOCTYPE to the root's name. A packet root is chat XML and any other root
    // is the site's form. An empty or blank head is left to the site's reader too.
    const struct {
        std::string head;
        CommentForm form;
    } cases[] = {
        {"", CommentForm::kSite},
        {" \n\t", CommentForm::kSite},
        {"<i><d p=\"1,1,25,0,0,0,a,1\">x</d></i>", CommentForm::kSite},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- <packet> -->\n<!DOCTYPE packet>\n<packet>", CommentForm::kChatXml},
        {"<?xml version=\"1.0\"?>\r\n<?xml-stylesheet href=\"#s\"?>\n<i>", CommentForm::kSite},
        {"<packet", CommentForm::kSite},  // cut before the name ends: the site's reader tells what it is
        {std::string("\xFF\xFE<\0p\0a\0c\0k\0e\0t\0>\0", 18), CommentForm::kChatXml},
        {std::string("\xFF\xFE[\0S\0c\0r\0i\0p\0t\0 \0I\0n\0f\0o\0]\0", 28), CommentForm::kScript},
        {"[Script Info]\r\n", CommentForm::kScript},
        {"\xEF\xBB\xBF[Events]\n", CommentForm::kScript},
        {"  [ ]", CommentForm::kChatJson},
        {"{\"count\":0}", CommentForm::kChatJson},
        {"hello", CommentForm::kUnknown},
        {"\"just a string\"", CommentForm::kUnknown},
        {"\x89PNG\r\n", CommentForm::kUnknown},
    };
    // The UTF-16 heads carry their own length, 2 bytes of mark plus 2 per character: 18 for
    // <packet> and 28 for [Script Info]. The length is given because their zero bytes would end
    // the literal early.
    for (const auto& c : cases) {
        // Any head that opens a JSON array or object is chat JSON; a JSON string, plain words or
        // binary bytes are unknown.
        EXPECT_EQ(CommentFormOfHead(c.head), c.form) << c.head;
    }
}

// Repeated("<x>", 300) opens 300 nested elements.
std::string Repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

TEST(CommentForms, BrokenFilesKeepWhatCanBeKept) {
    // cut.json ends inside item 9, after items 7 and 8. cut.xml ends inside the text of number 3,
    // after numbers 1 and 2. Both keep what came before and are not well formed. The cut script
    // keeps its three earlier lines and still counts as well formed.
    const struct {
        const char* name;
        std::string bytes;
        CommentForm form;
        size_t comments;
        bool wellFormed;
        CommentFileRefusal refusal;
    } cases[] = {
        // Truncated inside the third comment.
        {"cut.json", std::string(kChatJson).substr(0, std::string(kChatJson).find("no vpos")), CommentForm::kChatJson,
         2, false, CommentFileRefusal::kNone},
        {"cut.xml", std::string(kChatXml).substr(0, std::string(kChatXml).find("plain")), CommentForm::kChatXml, 2,
         false, CommentFileRefusal::kNone},
        {"cut.ass", std::string(kOtherScript).substr(0, std::string(kOtherScript).find("left to")),
         CommentForm::kScript, 3, true, CommentFileRefusal::kNone},
        // A lone surrogate is no character: the file ends there.
        {"surrogate.json",
         "[{\"chat\":{\"vpos\":1,\"content\":\"a\"}},{\"chat\":{\"vpos\":2,\"content\":\"\\ud800\"}}]",
         CommentForm::kChatJson, 1, false, CommentFileRefusal::kNone},
        // Refused, as the site's form is: nothing is kept.
        {"deep.json", "[{\"chat\":{\"vpos\":1,\"content\":\"a\"}}," + std::string(100000, '['), CommentForm::kChatJson,
         0, false, CommentFileRefusal::kTooDeep},
        {"deep.xml", "<packet><chat vpos=\"1\">a</chat>" + Repeated("<x>", 300), CommentForm::kChatXml, 0, false,
         CommentFileRefusal::kTooDeep},
        {"entities.xml",
         "<?xml version=\"1.0\"?><!DOCTYPE packet [<!ENTITY a \"aaaa\">]><packet><chat vpos=\"1\">&a;</chat></packet>",
         CommentForm::kChatXml, 0, false, CommentFileRefusal::kDeclarations},
        {"object.json", "{\"comments\":{\"p\":\"1,1,0,u\",\"m\":\"not in an array\"}}", CommentForm::kUnknown, 0, true,
         CommentFileRefusal::kNone},
        {"numbers.json", "[1,2,3]", CommentForm::kUnknown, 0, true, CommentFileRefusal::kNone},
        {"empty.json", "[]", CommentForm::kChatJson, 0, true, CommentFileRefusal::kNone},
        {"words.txt", "no comments here", CommentForm::kUnknown, 0, false, CommentFileRefusal::kNone},
    };
    // object.json and numbers.json are well-formed JSON yet unknown: one has an object where the
    // comments array should be, the other numbers where items should be. [] is chat JSON with no
    // comments and still a comment document. Refused files keep nothing, even when a whole comment
    // comes first.
    for (const auto& c : cases) {
        testing::TempFolder folder;
        CommentList list;
        CommentFileStatus status;
        EXPECT_EQ(LoadComments(folder.Write(c.name, c.bytes), list, 3.0, status), c.comments) << c.name;
        EXPECT_EQ(list.size(), c.comments) << c.name;
        EXPECT_EQ(status.form, c.form) << c.name;
        EXPECT_EQ(status.wellFormed, c.wellFormed) << c.name;
        EXPECT_EQ(status.refusal, c.refusal) << c.name;
        // Only a known form counts as a comment document, even for an empty list or a refused
        // file.
        EXPECT_EQ(status.IsCommentDocument(), c.form != CommentForm::kUnknown) << c.name;
        if (c.form == CommentForm::kUnknown) {
            EXPECT_STREQ(DescribeCommentFile(status), "unknown comment form") << c.name;
        }
    }
}

// The scripts both layouts write read back to the comments they were made of; the cuts of the classic layout's
// fast scrolling comments are not read as comments of their own.
TEST(CommentForms, OwnScriptsReadBackToTheirComments) {
    // 60 comments at tenths of a second from 0.0 to 6.9, with i = 23 giving 2.3 s, hold 1 + (i *
    // 7) % 40 x's, from 1 to 40, so their lengths vary. Then come top, bottom and small comments
    // with their own sizes and colours.
    std::string file = "<i>";
    for (int i = 0; i < 60; ++i) {
        file += "<d p=\"" + std::to_string(i % 7) + "." + std::to_string(i % 10) + ",1,25,16777215,0,0,a," +
                std::to_string(i) + "\">" + std::string(1 + (i * 7) % 40, 'x') + "</d>";
    }
    file += "<d p=\"1,5,25,255,0,0,a,1\">top</d><d p=\"1.5,4,36,65280,0,0,a,1\">big bottom</d>";
    file += "<d p=\"2,1,18,16711680,0,0,a,1\">small red</d></i>";
    for (const bool readable : {false, true}) {
        testing::TempFolder folder;
        CommentList original;
        CommentFileStatus status;
        // The original comes from the same loader as the read-back, so both sides are records of
        // the same kind.
        LoadCommentsInTimeOrder(folder.Write("a.xml", file), original, 3.0, status);
        ConversionOptions options;
        options.layout.readable = readable;
        CommentList converted = original;
        // The script is written beside the source under its name with .ssa added, as the read
        // below shows.
        ASSERT_TRUE(ConvertCommentList(converted, folder.File("a.xml"), options)) << readable;
        CommentList back;
        LoadCommentsInTimeOrder(folder.File("a.xml.ssa"), back, 3.0, status);
        EXPECT_EQ(status.form, CommentForm::kScript);
        ASSERT_EQ(back.size(), original.size()) << readable;
        // Continuation notes stand for the cut pieces, which the read leaves out, so back still
        // holds one record per original.
        EXPECT_EQ(status.notes[CommentNote::kContinuation] != 0, !readable) << "the classic layout cuts some";
        // Equal times keep no order through the layouts: compare as sets. The times are tenths of a second, which
        // the scripts write to a hundredth.
        std::multiset<std::tuple<long long, std::u16string, int, int, uint32_t>> want;
        std::multiset<std::tuple<long long, std::u16string, int, int, uint32_t>> got;
        for (const CommentRecord& r : original) {
            // Times become whole tenths: 2.3 written as 2.30 reads back near 2.3, and llround(2.3
            // * 10) is 23 on both sides whatever the last bit.
            want.insert({std::llround(r.playTime * 10), std::u16string(r.text.view()), r.mode, r.fontSize, r.colour});
        }
        for (const CommentRecord& r : back) {
            got.insert({std::llround(r.playTime * 10), std::u16string(r.text.view()), r.mode, r.fontSize, r.colour});
        }
        EXPECT_EQ(got, want) << readable;
    }
}

}  // namespace
}  // namespace quorbel
