// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/xml_combine.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "text/encoding.h"

namespace quorbel {
namespace {

using testing::ReadFileBytes;
using testing::TempFolder;

// Fields by position: play time, text, id, size, colour, mode, time sent.
CommentEntry Entry(std::u16string time, std::u16string text, std::u16string id, std::u16string size,
                   std::u16string colour, std::u16string mode, std::u16string sent) {
    return CommentEntry{{time, text, id, size, colour, mode, sent}};
}

// What kElementXml reads to: time from playTime, id from the id attribute of data, size, colour
// and mode from the attributes of message, and time sent from times.
const CommentEntry kElementA = Entry(u"12.5", u"hello", u"7", u"25", u"16777215", u"1", u"2009-12-31 23:05:07");
// What kAttributeXml reads to. The p attribute is read by position:
// "3.25,5,36,255,1262300707,0,ff00,ab12" gives play time 3.25, mode 5, size 36, colour 255 and
// time sent 1262300707. The id ab12 comes after two fields that no entry field takes.
const CommentEntry kAttributeA = Entry(u"3.25", u"上", u"ab12", u"36", u"255", u"5", u"1262300707");

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Every read, failed ones included, must return the same count as the number of entries it left.
// Each call starts from a fresh CXmlCombine.
std::vector<CommentEntry> Read(const std::string& path) {
    CXmlCombine combine;
    const long count = combine.OpenSourceXml(Utf8ToUtf16(path));
    EXPECT_EQ(count, static_cast<long>(combine.entries.size()));
    return combine.entries;
}

// Each UTF-16 code unit becomes two bytes, low byte first: '<' (0x003C) gives 3C 00. A character
// outside the basic plane is already two units and so gives four bytes.
std::string Utf16Le(std::u16string_view text) {
    std::string bytes;
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

struct ReadCase {
    const char* name;
    std::string bytes;
    std::vector<CommentEntry> expected;
};

class ReadsCommentFiles : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadsCommentFiles, KeepsWhatWasReadBeforeAnyFault) {
    TempFolder folder;
    EXPECT_EQ(Read(folder.Write("c.xml", GetParam().bytes)), GetParam().expected);
}

// The second element of the ElementForm case reorders these children and has no id and no colour,
// so it reads with empty id and colour fields.
const std::string kElementXml =
    "<data id=\"7\"><playTime>12.5</playTime><message fontsize=\"25\" color=\"16777215\" mode=\"1\">hello</message>"
    "<times>2009-12-31 23:05:07</times></data>";
const std::string kAttributeXml = "<d p=\"3.25,5,36,255,1262300707,0,ff00,ab12\">上</d>";

// In TruncatedInsideAComment the first 60 bytes of kElementXml end right after fontsize="25"
// inside the message tag, so the first two entries are kept and the third is lost. In
// MalformedAfterFirst the stray <oops> ends reading, so the element after it is lost too. A p with
// five or seven fields gives an empty id, and an empty or self-closing d gives an empty text. The
// lambda turns each case name into a test name, which gtest allows only from letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadsCommentFiles,
    ::testing::Values(
        ReadCase{"ElementForm",
                 kDeclaration + std::string("<i>\n  ") + kElementXml +
                     "\n  <data><times>t</times><message mode=\"4\" fontsize=\"18\">a &amp; b\n c</message>"
                     "<playTime> 1 </playTime></data>\n</i>",
                 {kElementA, Entry(u" 1 ", u"a & b\n c", u"", u"18", u"", u"4", u"t")}},
        ReadCase{"AttributeFormWithAndWithoutId",
                 "<i>" + kAttributeXml + "<d p=\"1,1,25,0,9\"></d><d p=\"2,1,25,0,9,0,x\"/></i>",
                 {kAttributeA, Entry(u"1", u"", u"", u"25", u"0", u"1", u"9"),
                  Entry(u"2", u"", u"", u"25", u"0", u"1", u"9")}},
        ReadCase{"AnyRootAndBothLayoutsMixed",
                 "<comments><list>" + kAttributeXml + kElementXml + "</list></comments>",
                 {kAttributeA, kElementA}},
        ReadCase{"CommentAsRoot", kElementXml, {kElementA}},
        ReadCase{"OtherElementsAndBlankTextIgnored",
                 "<i><chatserver>x</chatserver><d>no p</d><d p=\"1,1,25,0,9,0,x,5\"> </d></i>",
                 {Entry(u"1", u" ", u"5", u"25", u"0", u"1", u"9")}},
        ReadCase{"ReferencesCdataAndOutsideTheBasicPlane",
                 "<i><d p=\"1,1,25,0,9,0,x,5\">&#x1F600;&lt;<![CDATA[<b>]]>\xF0\x9F\x98\x80</d></i>",
                 {Entry(u"1", u"\U0001F600<<b>\U0001F600", u"5", u"25", u"0", u"1", u"9")}},
        ReadCase{"EveryUtf8LengthInTextAndAttributes",
                 "<i><d p=\"1,1,25,0,9,0,x,\xC3\xA9\xE0\xA4\x85\">a\xC2\x80\xDF\xBF\xE0\xA0\x80\xE4\xB8\x8A"
                 "\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD\xF0\x90\x80\x80z\xF4\x8F\xBF\xBF\xE4\xB8\x8A</d></i>",
                 {Entry(u"1", u"a\u0080\u07FF\u0800上\uD7FF\uE000\uFFFD\U00010000z\U0010FFFF上", u"éअ", u"25", u"0",
                        u"1", u"9")}},
        ReadCase{"GbkDeclared",
                 "<?xml version=\"1.0\" encoding=\"GBK\"?><i><d p=\"1,1,25,0,9,0,x,5\">\xCB\xCE\xCC\xE5</d></i>",
                 {Entry(u"1", u"宋体", u"5", u"25", u"0", u"1", u"9")}},
        ReadCase{"Utf16WithByteOrderMark",
                 Utf16Le(u"\uFEFF<i><d p=\"1,1,25,0,9,0,x,5\">宋\U0001F600</d></i>"),
                 {Entry(u"1", u"宋\U0001F600", u"5", u"25", u"0", u"1", u"9")}},
        ReadCase{"Empty", "", {}}, ReadCase{"NotXml", "this is not a comment file\n", {}},
        ReadCase{"TruncatedInsideAComment",
                 "<i>" + kElementXml + kAttributeXml + kElementXml.substr(0, 60),
                 {kElementA, kAttributeA}},
        ReadCase{"TruncatedInsideText", "<i>" + kAttributeXml + "<d p=\"1,1,25,0,9,0,x,5\">cut", {kAttributeA}},
        ReadCase{"MalformedAfterFirst",
                 "<i>" + kAttributeXml + "<d p=\"1\"><oops></d>" + kElementXml + "</i>",
                 {kAttributeA}},
        // Declared entities are neither expanded nor fetched: the file is refused before any declaration is read.
        ReadCase{"EntitiesNeitherExpandedNorFetched",
                 "<!DOCTYPE i [<!ENTITY x \"EXPANDED\"><!ENTITY ext SYSTEM \"http://127.0.0.1:9/ext.xml\">"
                 "<!ENTITY file SYSTEM \"/etc/passwd\">]>"
                 "<i><d p=\"1,1,25,0,9,0,x,5&x;&amp;\">a&x;b&ext;c&file;d</d></i>",
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadsCommentFiles, MissingFileGivesNoEntries) {
    TempFolder folder;
    EXPECT_TRUE(Read(folder.File("absent.xml")).empty());
    // A folder path gives no entries, as a missing file does.
    EXPECT_TRUE(Read(folder.Path()).empty());  // a folder
}

// Were the external subset loaded, its default attribute would turn the second element into a comment.
TEST(ReadsCommentFiles, ExternalDtdIsNotLoaded) {
    TempFolder folder;
    const std::string dtd = folder.Write("c.dtd", "<!ATTLIST d p CDATA \"9,1,25,0,9,0,x,5\">");
    const std::string file =
        folder.Write("c.xml", "<!DOCTYPE i SYSTEM \"" + dtd + "\"><i>" + kAttributeXml + "<d>x</d></i>");
    EXPECT_EQ(Read(file), std::vector<CommentEntry>{kAttributeA});
}

TEST(ReadsCommentFiles, TextOfOneMegabyte) {
    TempFolder folder;
    std::string text;
    // Each "弹幕" adds six UTF-8 bytes and each "ab" adds two. The size is checked before each
    // append, so the text ends at 1 << 20 = 1048576 bytes or a little past it.
    for (int i = 0; text.size() < (1 << 20); ++i) {
        text += i % 3 == 0 ? "弹幕" : "ab";
    }
    const auto entries =
        Read(folder.Write("big.xml", "<i><d p=\"1,1,25,0,9,0,x,5\">" + text + "</d>" + kAttributeXml + "</i>"));
    ASSERT_EQ(entries.size(), 2u);
    // The whole megabyte must arrive as one text and the entry after it must still read, so the
    // reader neither cuts long text nor loses its place after it.
    EXPECT_EQ(entries[0].fields[1], Utf8ToUtf16(text));
    EXPECT_EQ(entries[1], kAttributeA);
}

TEST(Merge, KeepsSourceOrderAndAppendsOnlyNewComments) {
    TempFolder folder;
    const CommentEntry b = Entry(u"5", u"b", u"2", u"25", u"0", u"1", u"9");
    const CommentEntry c = Entry(u"6", u"c", u"3", u"25", u"0", u"1", u"9");
    const CommentEntry bOtherColour = Entry(u"5", u"b", u"2", u"25", u"1", u"1", u"9");
    // Writes an entry in the attribute layout with p ordered as time, mode, size, colour, time
    // sent, two filler fields and id. This is the order in which p is read, so the entry reads
    // back unchanged.
    const auto attribute = [](const CommentEntry& e) {
        const auto f = [&](int i) { return Utf16ToUtf8(e.fields[i]); };
        return "<d p=\"" + f(0) + "," + f(5) + "," + f(3) + "," + f(4) + "," + f(6) + ",0,s," + f(2) + "\">" + f(1) +
               "</d>";
    };
    // The source keeps its own duplicate; the added file repeats b, holds c twice and a b that differs in colour.
    const std::string source = folder.Write("s.xml", "<i>" + kElementXml + attribute(b) + kElementXml + "</i>");
    const std::string added =
        folder.Write("a.xml", "<i>" + attribute(c) + attribute(b) + attribute(c) + attribute(bOtherColour) + "</i>");

    CXmlCombine combine;
    // The source's own duplicate of kElementA is counted and kept, giving 3.
    EXPECT_EQ(combine.OpenSourceXml(Utf8ToUtf16(source)), 3);
    // The count is of what the added file holds, 4, repeats included.
    EXPECT_EQ(combine.OpenAddXml(Utf8ToUtf16(added)), 4);
    EXPECT_EQ(combine.entries.size(), 3u);  // the added file is kept apart until the merge
    // There are 2 new entries. One is c, taken once because its second copy is a repeat. The other
    // is bOtherColour, new because its colour field differs from b. b itself is already in the
    // source.
    EXPECT_EQ(combine.Merge(), 2);
    // Source order is kept, its duplicate included, and the new entries follow in the order they
    // first appear in the added file.
    EXPECT_EQ(combine.entries, (std::vector<CommentEntry>{kElementA, b, kElementA, c, bOtherColour}));
}

TEST(Merge, IntoAMissingSource) {
    TempFolder folder;
    CXmlCombine combine;
    EXPECT_EQ(combine.OpenSourceXml(Utf8ToUtf16(folder.File("absent.xml"))), 0);
    combine.OpenAddXml(Utf8ToUtf16(folder.Write("a.xml", "<i>" + kAttributeXml + "</i>")));
    // With a source that could not be read, every entry of the added file is new.
    EXPECT_EQ(combine.Merge(), 1);
    EXPECT_EQ(combine.entries, std::vector<CommentEntry>{kAttributeA});
}

struct WriteCase {
    const char* name;
    std::string source;
    const char* expectedElement;  // the first comment element the written file holds
};

class WritesCommentFiles : public ::testing::TestWithParam<WriteCase> {};

// Fields that need escaping, white space that XML would otherwise normalise, and a comma that p cannot hold.
const std::vector<CommentEntry> kAwkward = {
    Entry(u"1.5", u"<a href=\"x\">&amp;</a>\r\n\t 行\U0001F600", u"i\"d", u"25", u"16777215", u"1", u"t 1"),
    Entry(u"2", u"", u"", u"", u"", u"", u""),
    Entry(u"3", u"comma", u"a,b", u"25", u"0", u"1", u"9"),
};

TEST_P(WritesCommentFiles, RoundTripsInTheSourceLayout) {
    TempFolder folder;
    CXmlCombine writer;
    // The layout of the written file follows what this read finds. The empty source finds none,
    // and the written file then uses the element layout, as its expected element shows.
    writer.OpenSourceXml(Utf8ToUtf16(folder.Write("source.xml", GetParam().source)));
    const std::vector<CommentEntry> source = writer.entries;
    // The awkward entries follow the source's own, so one file must hold both in the source's
    // layout.
    writer.entries.insert(writer.entries.end(), kAwkward.begin(), kAwkward.end());
    const std::string out = folder.File("out.xml");
    ASSERT_EQ(writer.WriteToFile(Utf8ToUtf16(out)), 0);

    const std::string bytes = ReadFileBytes(out);
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    // The first '<' after the root's start tag must open the expected element. For the empty
    // source that is kAwkward's first entry, whose id i"d appears escaped as i&quot;d.
    EXPECT_EQ(bytes.find(GetParam().expectedElement), bytes.find('<', bytes.find("<i>") + 1)) << bytes;
    // Every entry must read back equal. This includes the escaped markup, the \r\n\t and spaces,
    // the empty entry, and the id holding a comma in the attribute layout.
    EXPECT_EQ(Read(out), writer.entries);
    // Only source.xml and out.xml may remain; a temporary left behind would make it 3.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2);  // no temporary left
}

INSTANTIATE_TEST_SUITE_P(Layouts, WritesCommentFiles,
                         ::testing::Values(WriteCase{"ElementSource", "<i>" + kElementXml + "</i>", "<data id=\"7\">"},
                                           WriteCase{"AttributeSource", "<i>" + kAttributeXml + "</i>", "<d p="},
                                           WriteCase{"EmptySource", "", "<data id=\"i&quot;d\">"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WritesCommentFiles, FailsWithoutLeavingAFile) {
    TempFolder folder;
    CXmlCombine combine;
    combine.entries = kAwkward;
    EXPECT_EQ(combine.WriteToFile(Utf8ToUtf16(folder.File("no/such/folder/out.xml"))), -1);
    EXPECT_EQ(combine.WriteToFile(Utf8ToUtf16(folder.Path())), -1);  // a folder stands in the way

    const std::string locked = folder.File("locked");
    // Mode 0500 lets the owner list the folder but not create files in it.
    ASSERT_EQ(mkdir(locked.c_str(), 0500), 0);
    if (access(locked.c_str(), W_OK) != 0) {  // root writes anywhere
        EXPECT_EQ(combine.WriteToFile(Utf8ToUtf16(locked + "/out.xml")), -1);
    }
    // Write permission is given back so that the folder can be emptied and removed afterwards.
    chmod(locked.c_str(), 0700);
    // Only locked itself remains: none of the three failed writes left a file or a temporary
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
    EXPECT_TRUE(std::filesystem::is_empty(locked));
}

// A file size limit stands in for a full disk: the write fails part way and the old file must survive untouched.
TEST(WritesCommentFiles, FailsPartWayAndKeepsTheOldFile) {
    TempFolder folder;
    const std::string old = "<i>" + kElementXml + "</i>";
    const std::string out = folder.Write("out.xml", old);
    CXmlCombine combine;
    // 100000 entries, each holding a 19-character time sent alone, need far more than the 1 MiB
    // limit set below, so the write cannot finish.
    combine.entries.assign(100000, kElementA);

    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a write passes the file size limit. With the signal
    // ignored, the write fails with EFBIG instead and WriteToFile can report it.
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // Only the soft limit is lowered, to 1 << 20 bytes, so the saved limits can be put back.
    limited.rlim_cur = 1 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const int result = combine.WriteToFile(Utf8ToUtf16(out));
    // The limit and the handler are restored before the checks, so nothing after this test runs
    // under them.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(result, -1);
    // The old file stays byte for byte and nothing is left beside it.
    EXPECT_EQ(ReadFileBytes(out), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

// A merge killed part way leaves its new file beside the target; the next write removes it unless its writer
// still runs.
TEST(WritesCommentFiles, RemovesWhatAnEndedWriterLeftBeside) {
    TempFolder folder;
    const std::string out = folder.Write("out.xml", "<i>" + kElementXml + "</i>");
    // A child that exits at once and is then reaped gives the process id of a process that has
    // ended, for a leftover whose writer is gone.
    const pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    waitpid(child, &status, 0);
    const std::string ended = folder.Write("out.xml.tmp-" + std::to_string(child) + "-0-1", "<i><data>");
    // Named with this process's own id, this is the leftover of a writer that still runs, and it
    // must be kept.
    const std::string running = folder.Write("out.xml.tmp-" + std::to_string(getpid()) + "-0-1", "<i><data>");
    CXmlCombine combine;
    combine.entries = {kElementA};
    ASSERT_EQ(combine.WriteToFile(Utf8ToUtf16(out)), 0);
    EXPECT_FALSE(std::filesystem::exists(ended));
    EXPECT_TRUE(std::filesystem::exists(running));
    EXPECT_EQ(Read(out), std::vector<CommentEntry>{kElementA});
}

TEST(WritesCommentFiles, ReplacesAnExistingFileWhole) {
    TempFolder folder;
    // The old content of 64 KiB is much longer than the new file, so any byte of it left past the
    // new end would spoil the read.
    const std::string out = folder.Write("out.xml", std::string(1 << 16, 'x'));
    CXmlCombine combine;
    combine.entries = {kElementA};
    ASSERT_EQ(combine.WriteToFile(Utf8ToUtf16(out)), 0);
    EXPECT_EQ(Read(out), std::vector<CommentEntry>{kElementA});
}

}  // namespace
}  // namespace quorbel
