// SPDX-License-Identifier: GPL-3.0-or-later
// quorbel-convert run as a user runs it: arguments in, one line per file, exit status out.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "settings/settings_file.h"
#include "tests/support/temp_folder.h"
#include "text/encoding.h"

namespace quorbel {
namespace {

// Runs the program in a child process with standard output and error going to stdout.txt and
// stderr.txt in the folder, and with the folder as its working directory so relative names resolve
// there. It returns at once with the child's id, so a test can signal the child before it waits.
// The argv pointers point into the by-value copy of args, which is not changed after they are
// taken.
pid_t Start(const testing::TempFolder& folder, std::vector<std::string> args,
            const std::string& program = QUORBEL_CONVERT_PROGRAM) {
    const std::string outPath = folder.File("stdout.txt");
    const std::string errPath = folder.File("stderr.txt");
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // Exit code 126 means the child could not enter the folder; the program never started.
        if (chdir(folder.Path().c_str()) != 0) {
            _exit(126);
        }
        // execv returns only if it could not start the program, and that gives exit code 127.
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

// A status of -1 means the child did not exit normally.
struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Waits for the child and collects its exit code and both outputs. A child ended by a signal gives
// -1, so a test that expects 128 + SIGINT is checking that the program caught the signal and
// exited by itself with that code.
ProgramRun Finished(const testing::TempFolder& folder, pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    ProgramRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = testing::ReadFileBytes(folder.File("stdout.txt"));
    run.err = testing::ReadFileBytes(folder.File("stderr.txt"));
    return run;
}

// Starts the child and waits for it; tests that must act while the program runs call Start and
// Finished separately.
ProgramRun Convert(const testing::TempFolder& folder, std::vector<std::string> args,
                   const std::string& program = QUORBEL_CONVERT_PROGRAM) {
    return Finished(folder, Start(folder, std::move(args), program));
}

// Reads a written script as little-endian UTF-16: the first two bytes (the byte order mark checked
// in the first test) are skipped, each unit is a low byte followed by a high byte, and an odd
// trailing byte is dropped. The result is UTF-8, so tests can search it with plain strings.
std::string Script(const std::string& path) {
    const std::string bytes = testing::ReadFileBytes(path);
    std::u16string units;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return Utf16ToUtf8(units);
}

// Four comments that share their first field; the scripts show all four starting at 0:00:01.00.
// They differ in the second field, and "blue" also differs in the fourth. Each text names its
// comment, so finding "}text" in a script finds that comment's event.
const char kComments[] =
    "<i><d p=\"1,1,25,16777215,0,0,a,1\">scrolling</d><d p=\"1,5,25,16777215,0,0,a,2\">top</d>"
    "<d p=\"1,4,25,16777215,0,0,a,3\">bottom</d><d p=\"1,1,25,255,0,0,a,4\">blue</d></i>";

TEST(QuorbelConvert, ConvertsEachFileWithOneLinePerFile) {
    testing::TempFolder folder;
    folder.Write("a.xml", kComments);
    folder.Write("b.xml", "<i></i>");
    // Each input is written to its own name plus ".ssa", and each gets one line on standard output
    // with its comment count.
    const ProgramRun run = Convert(folder, {"a.xml", "b.xml"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "a.xml: 4 comments -> a.xml.ssa\nb.xml: 0 comments -> b.xml.ssa\n");
    EXPECT_EQ(run.err, "");
    // The script begins with the UTF-16LE byte order mark, followed by '[' as a two-byte
    // character.
    EXPECT_EQ(testing::ReadFileBytes(folder.File("a.xml.ssa")).substr(0, 4), std::string("\xFF\xFE[\0", 4));
    const std::string script = Script(folder.File("a.xml.ssa"));
    // The "top" comment is placed at a fixed point: its move has the same start and end.
    EXPECT_NE(script.find("{\\move(256, 25, 256, 25)\\c&HFFFFFF\\fs25}top\r\n"), std::string::npos);
    EXPECT_NE(script.find("Style: Big, 宋体,37,"), std::string::npos);
}

TEST(QuorbelConvert, OptionsOverrideTheSettings) {
    // Each case gives the options, the texts that must appear in the script and the texts that
    // must not. Most texts start with "}" because each event's text follows its closing override
    // brace.
    const struct {
        std::vector<std::string> options;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {{}, {"}scrolling", "}top", "}bottom", "}blue", "0:00:04.00"}, {}},
        {{"--no-scroll"}, {"}top", "}bottom"}, {"}scrolling", "}blue"}},
        {{"--no-top", "--no-bottom"}, {"}scrolling"}, {"}top", "}bottom"}},
        {{"--effects-only"}, {"}blue", "}top"}, {"}scrolling"}},
        {{"--display-time", "2.5"}, {"0:00:03.50"}, {"0:00:04.00"}},
        {{"--font", "Noto Sans", "--spacing", "3,2,0"},
         {"Style: Big, Noto Sans,37,11861244,11861244,0,-2147483640,-1,0,0,0,100,100,3,",
          "Style: Medium, Noto Sans,25,11861244,11861244,0,-2147483640,-1,0,0,0,100,100,2,",
          "Style: Small, Noto Sans,15,11861244,11861244,0,-2147483640,-1,0,0,0,100,100,0,"},
         {}},
        // The old format: 5 and 4 are no kinds there, 1 still scrolls, 25 is no class size.
        {{"--old-format"}, {"Style: Big, 宋体,35,", "}scrolling"}, {"}top", "}bottom"}},
        {{"--no-backoff"}, {"}scrolling"}, {}},
        {{"--layout", "readable"},
         {"ScriptType: v4.00+\r\n", "PlayResX: 1920\r\nPlayResY: 1080\r\n", ",&H00FFFFFF,", "}scrolling",
          "{\\an8\\pos(960,", "\\c&HFF0000&}blue"},
         {"PlayResY: 384", "Tivok"}},
        {{"--layout", "readable", "--stage", "1280x720", "--no-bold", "--opacity", "0.5", "--no-top"},
         {"PlayResX: 1280\r\nPlayResY: 720\r\n", "&H80000000,0,0,0,0,100,100", "}bottom"},
         {"}top"}},
        {{"--layout", "classic"}, {"PlayResY: 384", "}scrolling"}, {"PlayResX"}},
        // Four comments at once, two allowed on screen: the first two in time order stay.
        {{"--layout", "readable", "--max-on-screen", "2", "--when-full", "drop"},
         {"}scrolling", "}top"},
         {"}bottom", "}blue"}},
    };
    // Each case gets a fresh folder, so no script left by an earlier case can satisfy a later one.
    for (const auto& c : cases) {
        testing::TempFolder folder;
        folder.Write("a.xml", kComments);
        std::vector<std::string> args = c.options;
        args.push_back("a.xml");
        const ProgramRun run = Convert(folder, args);
        // If a case fails, there is no script to search, so the loop stops there; the message
        // gives the option count and the program's error text.
        ASSERT_EQ(run.status, 0) << c.options.size() << run.err;
        const std::string script = Script(folder.File("a.xml.ssa"));
        for (const std::string& text : c.present) {
            EXPECT_NE(script.find(text), std::string::npos) << text;
        }
        for (const std::string& text : c.absent) {
            EXPECT_EQ(script.find(text), std::string::npos) << text;
        }
    }
}

TEST(QuorbelConvert, ReadsTheSettingsFileOfItsProgramFolderAndOptionsOverrideIt) {
    testing::TempFolder folder;
    folder.Write("a.xml", kComments);
    // A program folder of its own: a copy of the program with a settings file beside it.
    const std::string programFolder = folder.File("program");
    std::filesystem::create_directory(programFolder);
    const std::string program = programFolder + "/quorbel-convert";
    // The copy makes the program find the tivok.conf placed beside it rather than whatever sits
    // beside the built program.
    std::filesystem::copy_file(QUORBEL_CONVERT_PROGRAM, program);
    AppSettings settings;
    settings.convertScrolling = 0;
    settings.fontName = "Noto Sans";
    // The file turns scrolling comments off and sets the font. The command line adds --no-top, and
    // the script must show the effect of both.
    folder.Write("program/tivok.conf", FormatSettingsFile(settings));

    const ProgramRun run = Convert(folder, {"--no-top", "a.xml"}, program);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string script = Script(folder.File("a.xml.ssa"));
    EXPECT_NE(script.find("Style: Big, Noto Sans,"), std::string::npos);
    EXPECT_NE(script.find("}bottom"), std::string::npos);
    EXPECT_EQ(script.find("}scrolling"), std::string::npos);  // from the file
    EXPECT_EQ(script.find("}top"), std::string::npos);        // from the option
}

// Values far out of range never reach the layout: a flag is refused by its name, a settings file's value takes the
// nearest one in range.
TEST(QuorbelConvert, ValuesOutOfRangeAreRefusedOrClamped) {
    testing::TempFolder folder;
    folder.Write("a.xml", kComments);
    // Each flag value here is out of range or not a number.
    const std::vector<std::string> refused[] = {
        {"--display-time", "1e300", "a.xml"},
        {"--display-time", "nan", "a.xml"},
        {"--display-time", "0.01", "a.xml"},
        {"--spacing", "2147483647,1,1", "a.xml"},
    };
    for (const auto& args : refused) {
        const ProgramRun run = Convert(folder, args);
        EXPECT_EQ(run.status, 2) << args[1];
        // rfind at position 0 is a starts-with test: the message must begin with the program's
        // name and the flag that was refused.
        EXPECT_EQ(run.err.rfind("quorbel-convert: " + args[0] + " needs ", 0), 0u) << run.err;
    }

    const std::string programFolder = folder.File("program");
    std::filesystem::create_directory(programFolder);
    const std::string program = programFolder + "/quorbel-convert";
    std::filesystem::copy_file(QUORBEL_CONVERT_PROGRAM, program);
    std::string settings = FormatSettingsFile(AppSettings{});
    // The default settings file ends with these four values. The assertion makes sure the
    // replacement below lands on them and not on other lines.
    const std::string tail = "2\r\n1\r\n1\r\n3.000000\r\n";
    ASSERT_EQ(settings.substr(settings.size() - tail.size()), tail);
    // The first of the three spacing values becomes 2147483647, and the display time becomes
    // 1e300.
    settings.replace(settings.size() - tail.size(), tail.size(), "2147483647\r\n1\r\n1\r\n1e300\r\n");
    folder.Write("program/tivok.conf", settings);
    const ProgramRun run = Convert(folder, {"a.xml"}, program);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string script = Script(folder.File("a.xml.ssa"));
    // The huge spacing value is clamped to 10, which appears in Big's spacing field. The usage
    // test shows that 11 given on the command line is refused instead.
    EXPECT_NE(script.find("Style: Big, 宋体,37,11861244,11861244,0,-2147483640,-1,0,0,0,100,100,10,0.00,"),
              std::string::npos)
        << script.substr(0, 1200);
    // The comment starts at 1 s and is shown for at most 3600 s, so it ends at 1:00:01.00.
    EXPECT_NE(script.find("Dialogue: Marked=0,0:00:01.00,1:00:01.00,"), std::string::npos);  // an hour at most
}

TEST(QuorbelConvert, OutputNamesTheBase) {
    testing::TempFolder folder;
    folder.Write("a.xml", kComments);
    // --output names the base; ".ssa" is added to it. The system resolves "sub/.." one component
    // at a time, so it fails while "sub" is missing.
    const ProgramRun run = Convert(folder, {"--output", "sub/../named", "a.xml"});
    EXPECT_EQ(run.status, 1);  // "sub" does not exist
    // A failed write exits with 1, and usage errors exit with 2.
    EXPECT_EQ(run.err, "cannot write sub/../named.ssa: No such file or directory\n");
    const ProgramRun named = Convert(folder, {"--output", "named", "a.xml"});
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(named.out, "a.xml: 4 comments -> named.ssa\n");
    // The script's title is the base that was given, and no script is written under the input's
    // own name.
    EXPECT_NE(Script(folder.File("named.ssa")).find("Title: named\r\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder.File("a.xml.ssa")));
}

TEST(QuorbelConvert, UsageErrorsExitWith2) {
    // Each argument list is malformed or out of range. The list covers missing values, a bad count
    // of spacing values, unknown words and numbers outside their limits.
    const std::vector<std::string> cases[] = {
        {},
        {"--bogus", "a.xml"},
        {"--output", "x", "a.xml", "b.xml"},
        {"--spacing", "1,2", "a.xml"},
        {"--spacing", "1,2,11", "a.xml"},
        {"--display-time", "abc", "a.xml"},
        {"--display-time", "0", "a.xml"},
        {"--display-time", "inf", "a.xml"},
        {"a.xml", "--font"},
        {"--layout", "fancy", "a.xml"},
        {"--stage", "1920", "a.xml"},
        {"--when-full", "later", "a.xml"},
        {"--opacity", "2", "a.xml"},
        {"a.xml", "--max-delay"},
        {"--scroll-time", "0.5", "a.xml"},
        {"--scroll-time", "61", "a.xml"},
        {"--max-on-screen", "0", "a.xml"},
        {"--max-on-screen", "2.5", "a.xml"},
        {"--jobs", "0", "a.xml"},
        {"--jobs", "two", "a.xml"},
    };
    for (const auto& args : cases) {
        testing::TempFolder folder;
        folder.Write("a.xml", kComments);
        const ProgramRun run = Convert(folder, args);
        EXPECT_EQ(run.status, 2) << args.size();
        EXPECT_NE(run.err.find("Try 'quorbel-convert --help'."), std::string::npos);
        // Arguments are checked before any input is converted, so a usage error leaves no script
        // behind.
        EXPECT_FALSE(std::filesystem::exists(folder.File("a.xml.ssa")));
    }
    testing::TempFolder folder;
    // --help succeeds and prints the usage on standard output.
    const ProgramRun help = Convert(folder, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: quorbel-convert [OPTION]... FILE...\n", 0), 0u);
}

TEST(QuorbelConvert, FailuresAreReportedPerFile) {
    testing::TempFolder folder;
    folder.Write("a.xml", kComments);
    folder.Write("plain", "x");
    std::filesystem::create_directory(folder.File("folder.xml"));
    // The default output name for full.xml is a link to /dev/full, so that input fails.
    std::filesystem::create_symlink("/dev/full", folder.File("full.xml.ssa"));
    folder.Write("full.xml", kComments);
    // Inputs are processed and reported in the order given. One failure does not stop the rest:
    // a.xml still converts, and the exit status is 1.
    const ProgramRun run = Convert(folder, {"missing.xml", "a.xml", "folder.xml", "full.xml"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "a.xml: 4 comments -> a.xml.ssa\n");
    EXPECT_EQ(run.err,
              "cannot read missing.xml: No such file or directory\n"
              "cannot read folder.xml: Is a directory\n"
              "cannot write full.xml.ssa: it is a link\n");
    // An input that cannot be read leaves no script.
    EXPECT_FALSE(std::filesystem::exists(folder.File("missing.xml.ssa")));

    // The same link named by the user is followed, into a full disk.
    const ProgramRun full = Convert(folder, {"--output", "full.xml", "full.xml"});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "cannot write full.xml.ssa: No space left on device\n");

    // "plain" is a regular file, so a path through it fails with ENOTDIR.
    const ProgramRun notFolder = Convert(folder, {"--output", "plain/x", "a.xml"});
    EXPECT_EQ(notFolder.status, 1);
    EXPECT_EQ(notFolder.err, "cannot write plain/x.ssa: Not a directory\n");
}

// A link at FILE.ssa (planted by an unpacked archive) is never written through, in either layout and at any number of
// jobs: the file it points at stays as it was. At a name the user gave with --output, the link is the user's own.
TEST(QuorbelConvert, LinkAtTheOutputNameIsRefusedUnlessTheUserNamedIt) {
    testing::TempFolder folder;
    std::filesystem::create_directory(folder.File("sub"));
    folder.Write("x.xml", kComments);
    folder.Write("y.xml", kComments);
    const std::string victim = folder.Write("victim", "the user's own");
    // A relative link target resolves from the link's own folder, so "../victim" names the victim
    // file in the test folder.
    std::filesystem::create_symlink("../victim", folder.File("sub/x.xml.ssa"));
    std::filesystem::copy_file(folder.File("x.xml"), folder.File("sub/x.xml"));
    // A dangling link: writing through it would create "nowhere", and the test checks that this
    // never happens.
    std::filesystem::create_symlink(folder.File("nowhere"), folder.File("y.xml.ssa"));
    // The same two refusals are expected with the default layout, the readable layout and two
    // parallel jobs.
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{}, {"--layout", "readable"}, {"--jobs", "2"}}) {
        std::vector<std::string> args = extra;
        args.insert(args.end(), {"sub/x.xml", "y.xml"});
        const ProgramRun run = Convert(folder, args);
        EXPECT_EQ(run.status, 1) << ::testing::PrintToString(extra);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err,
                  "cannot write sub/x.xml.ssa: it is a link\n"
                  "cannot write y.xml.ssa: it is a link\n");
        EXPECT_EQ(testing::ReadFileBytes(victim), "the user's own");
        EXPECT_TRUE(std::filesystem::is_symlink(folder.File("sub/x.xml.ssa")));
        EXPECT_FALSE(std::filesystem::exists(folder.File("nowhere")));
    }

    // With the link named by --output, the write goes through it. The victim's content is replaced
    // by a script, and the link stays a link.
    const ProgramRun named = Convert(folder, {"--output", "sub/x.xml", "sub/x.xml"});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.out, "sub/x.xml: 4 comments -> sub/x.xml.ssa\n");
    EXPECT_NE(Script(victim).find("[Events]"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_symlink(folder.File("sub/x.xml.ssa")));
}

TEST(QuorbelConvert, JobsConvertInParallelAndReportInTheOrderGiven) {
    testing::TempFolder folder;
    // 20000 comments with first fields 0 to 599, repeated, make one input far larger than the
    // others.
    std::string big = "<i>";
    for (int i = 0; i < 20000; ++i) {
        big += "<d p=\"" + std::to_string(i % 600) + ",1,25,16777215,0,0,a,1\">comment " + std::to_string(i) + "</d>";
    }
    big += "</i>";
    folder.Write("big.xml", big);  // first, and slowest
    folder.Write("a.xml", kComments);
    folder.Write("b.xml", "<i></i>");
    for (const char* layout : {"classic", "readable"}) {
        // Three jobs run in parallel: the big file finishes last but is listed first.
        const ProgramRun run =
            Convert(folder, {"--jobs", "3", "--layout", layout, "big.xml", "missing.xml", "a.xml", "b.xml"});
        EXPECT_EQ(run.status, 1);
        // Standard output follows the order of the arguments, not the order in which jobs finish.
        // The missing file goes to standard error and sets the exit status to 1.
        EXPECT_EQ(run.out,
                  "big.xml: 20000 comments -> big.xml.ssa\n"
                  "a.xml: 4 comments -> a.xml.ssa\n"
                  "b.xml: 0 comments -> b.xml.ssa\n");
        EXPECT_EQ(run.err, "cannot read missing.xml: No such file or directory\n");
        // The same input converted alone with the same layout, so the two scripts can be compared.
        const ProgramRun one = Convert(folder, {"--layout", layout, "--output", "alone", "a.xml"});
        ASSERT_EQ(one.status, 0);
        EXPECT_EQ(testing::ReadFileBytes(folder.File("alone.ssa")).substr(200),
                  testing::ReadFileBytes(folder.File("a.xml.ssa")).substr(200));  // the same script but its title
    }
}

TEST(QuorbelConvert, BrokenCommentFilesGiveWhatWasRead) {
    testing::TempFolder folder;
    // An empty file is read as zero comments and still gets a script.
    folder.Write("empty.xml", "");
    folder.Write("text.xml", "not xml at all");
    folder.Write("cut.xml", std::string(kComments).substr(0, 120));  // ends inside the third comment's text
    // The JSON breaks inside the second chat entry.
    folder.Write("cut.json", "[{\"chat\":{\"vpos\":100,\"content\":\"a\"}},{\"chat\":{\"vpos\":200,\"con");
    // Of the four entries, one is complete, one lacks "m", one lacks "p", and one has 9 in its
    // second field.
    folder.Write("fields.json",
                 "{\"comments\":[{\"p\":\"1,1,0,u\",\"m\":\"kept\"},{\"p\":\"2,1,0,u\"},{\"m\":\"x\"},"
                 "{\"p\":\"3,9,0,u\",\"m\":\"mode 9\"}]}");
    const ProgramRun run = Convert(folder, {"empty.xml", "text.xml", "cut.xml", "cut.json", "fields.json"});
    EXPECT_EQ(run.status, 1);
    // The cut XML keeps its two complete comments without any message on standard error, while the
    // cut JSON gets a line saying where it broke.
    EXPECT_EQ(run.out,
              "empty.xml: 0 comments -> empty.xml.ssa\n"
              "cut.xml: 2 comments -> cut.xml.ssa\n"
              "cut.json: 1 comments -> cut.json.ssa\n"
              "fields.json: 1 comments -> fields.json.ssa\n");
    // The entry without "m" and the one without "p" make "missing field 2"; the entry with 9 in
    // its second field makes "bad field 1". text.xml alone sets the exit status to 1.
    EXPECT_EQ(run.err,
              "cannot convert text.xml: unknown comment form\n"
              "cut.json: the file is broken after 1 comment; the rest is left out\n"
              "fields.json: comments left out: 3 (missing field 2, bad field 1)\n");
    EXPECT_FALSE(std::filesystem::exists(folder.File("text.xml.ssa")));
    EXPECT_NE(Script(folder.File("fields.json.ssa")).find("}kept\r\n"), std::string::npos);
}

// Files whose parsing would take time out of all proportion to their size are refused, each with its reason; the
// files after them still convert.
TEST(QuorbelConvert, RefusesFilesThatWouldTakeTheParserMinutes) {
    testing::TempFolder folder;
    // An internal document type subset: entity b expands to four copies of entity a.
    folder.Write("entities.xml",
                 "<?xml version=\"1.0\"?><!DOCTYPE i [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                 "<i><d p=\"1,1,25,16777215,0,0,a,1\">&b;</d></i>");
    // One element with 20000 attributes.
    std::string attributes = "<i><d p=\"1,1,25,16777215,0,0,a,1\"";
    for (int i = 0; i < 20000; ++i) {
        attributes += " a" + std::to_string(i) + "='1'";
    }
    folder.Write("attributes.xml", attributes + ">x</d></i>");
    // Attributes in comments, CDATA and text are no attributes; an external document type is never read.
    folder.Write("a.xml", "<!DOCTYPE i SYSTEM \"none.dtd\"><i><!-- " + attributes + " --><![CDATA[" + attributes +
                              "]]><d p=\"1,1,25,16777215,0,0,a,1\">a=b c=d</d></i>");
    const ProgramRun run = Convert(folder, {"entities.xml", "attributes.xml", "a.xml"});
    EXPECT_EQ(run.status, 1);
    // a.xml also has a document type declaration, but one with only an external name. It is
    // accepted and gives the one comment in its d element.
    EXPECT_EQ(run.out, "a.xml: 1 comments -> a.xml.ssa\n");
    EXPECT_EQ(run.err,
              "cannot convert entities.xml: document type declarations are refused\n"
              "cannot convert attributes.xml: an element has too many attributes\n");
    EXPECT_FALSE(std::filesystem::exists(folder.File("entities.xml.ssa")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("attributes.xml.ssa")));
}

// The file comes through a pipe that delivers part of it and then waits: only the cancel can end the conversion.
TEST(QuorbelConvert, CtrlCStopsTheConversionAndLeavesNoScript) {
    testing::TempFolder folder;
    const std::string pipe = folder.File("live.xml");
    // A named pipe in place of the input, so the program's read waits for more data.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Read and write: the pipe stays open whatever the program opens and closes, and a write never blocks.
    const int fd = open(pipe.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    const std::string head = "<i><d p=\"1,1,25,16777215,0,0,a,1\">x</d>";
    // The head is one complete comment with no closing tag, so the reader needs more and waits.
    ASSERT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    const pid_t child = Start(folder, {"live.xml"});
    // Once the program has taken what was written, it is inside the conversion, waiting for more.
    for (int queued = 1; queued > 0;) {
        ASSERT_EQ(ioctl(fd, FIONREAD, &queued), 0);
        usleep(10000);
    }
    ASSERT_EQ(kill(child, SIGINT), 0);
    const ProgramRun run = Finished(folder, child);
    // fd is closed only after the child has ended. Until then the pipe has a writer, so the child
    // never sees end of file and only the signal can stop it.
    close(fd);
    // 128 + 2 = 130: the program exits by itself with this code instead of being killed by the
    // signal.
    EXPECT_EQ(run.status, 128 + SIGINT);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "cannot convert live.xml: cancelled\nquorbel-convert: cancelled\n");
    EXPECT_FALSE(std::filesystem::exists(folder.File("live.xml.ssa")));
}

// A word or pattern list must be a regular file under 16 MiB: a folder is no empty list, and a device or a pipe
// is never read (they would fill the memory or wait for ever).
TEST(QuorbelConvert, BlockListsMustBeSmallRegularFiles) {
    testing::TempFolder folder;
    folder.Write("a.xml", kComments);
    std::filesystem::create_directory(folder.File("words"));
    ASSERT_EQ(mkfifo(folder.File("fifo").c_str(), 0600), 0);
    {
        // Seeking to (16 << 20) - 1 = 16777215 and writing one byte gives a file of exactly
        // 16777216 bytes. Because it is refused, the limit excludes 16 MiB itself.
        std::FILE* big = std::fopen(folder.File("big").c_str(), "wb");
        ASSERT_NE(big, nullptr);
        ASSERT_EQ(std::fseek(big, (16 << 20) - 1, SEEK_SET), 0);
        std::fputc('\n', big);
        std::fclose(big);
    }
    const struct {
        const char* flag;
        const char* file;
        const char* reason;
    } cases[] = {
        {"--block-words", "words", "Is a directory"},    {"--block-regex", "words", "Is a directory"},
        {"--block-words", "big", "16 MiB or larger"},    {"--block-words", "/dev/zero", "not a regular file"},
        {"--block-regex", "fifo", "not a regular file"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = Convert(folder, {c.flag, c.file, "a.xml"});
        ASSERT_EQ(run.status, 1) << c.flag << " " << c.file;
        // A bad list is reported as a failure to write the script (exit status 1), not as a usage
        // error.
        EXPECT_EQ(run.err, std::string("cannot write a.xml.ssa: cannot read ") + c.file + ": " + c.reason + "\n");
    }
    // A small regular file is accepted as a word list.
    folder.Write("small", "blue\n");
    const ProgramRun run = Convert(folder, {"--block-words", "small", "a.xml"});
    EXPECT_EQ(run.status, 0) << run.err;
}

// Three entries: a chat at vpos 150, a flat entry at vposMs 500, and a chat whose content "/cmd"
// is left out as a command.
const char kChatJson[] =
    "[{\"chat\":{\"no\":1,\"vpos\":150,\"mail\":\"ue red\",\"content\":\"chat top\"}},"
    "{\"vposMs\":500,\"body\":\"flat\",\"commands\":[\"shita\",\"big\"]},{\"chat\":{\"vpos\":1,\"content\":\"/cmd\"}}]";
// An outer array holding an empty array and then two comments. "reverse" has 6 in its third field.
const char kNestedJson[] =
    "[[],[{\"c\":\"2.5,65280,1,25,u,0\",\"m\":\"nested\"},{\"c\":\"3,255,6,25,u,0\",\"m\":\"reverse\"}]]";
// A subtitle script with a 640 by 480 stage and two events, at 4 s and 5 s.
const char kScript[] =
    "[Script Info]\nPlayResX: 640\nPlayResY: 480\n\n[Events]\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
    "Dialogue: 0,0:00:04.00,0:00:08.00,Default,,0,0,0,,{\\move(640,20,-50,20)}hello\n"
    "Dialogue: 0,0:00:05.00,0:00:08.00,Default,,0,0,0,,{\\pos(320,400)\\c&HFF0000&}script bottom\n";

// Every form converts at the program's entry, with what reading left out told on standard error.
TEST(QuorbelConvert, ReadsEveryCommentFormByItsContent) {
    testing::TempFolder folder;
    // "nested" has no extension, so its form must be recognised from its content.
    folder.Write("v.comments.json", kChatJson);
    folder.Write("nested", kNestedJson);
    folder.Write("s.ass", kScript);
    folder.Write("chat.xml", "<packet><chat vpos=\"100\" mail=\"shita\">chat bottom</chat></packet>");
    const ProgramRun run = Convert(folder, {"v.comments.json", "nested", "s.ass", "chat.xml"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "v.comments.json: 2 comments -> v.comments.json.ssa\n"
              "nested: 2 comments -> nested.ssa\n"
              "s.ass: 2 comments -> s.ass.ssa\n"
              "chat.xml: 1 comments -> chat.xml.ssa\n");
    // Only the forms that lost or changed a comment write anything to standard error.
    EXPECT_EQ(run.err,
              "v.comments.json: comments left out: 1 (command 1)\n"
              "nested: comments shown as another kind: 1 (reverse shown as scrolling 1)\n");
    const std::string chat = Script(folder.File("v.comments.json.ssa"));
    // vposMs 500 starts at 0.50 s and ends at 3.50 s, three seconds later, which is the display
    // time seen in the other tests.
    EXPECT_NE(chat.find("0:00:00.50,0:00:03.50,Big,Tivok,0000,0000,0000,,{\\move(256, 343, 256, 343)\\c&HFFFFFF\\fs36}"
                        "flat\r\n"),
              std::string::npos)
        << chat;
    // vpos 150 gives a start of 1.50 s.
    EXPECT_NE(chat.find("0:00:01.50,0:00:04.50,Medium,Tivok,0000,0000,0000,,{\\move(256, 25, 256, 25)\\c&H0000FF\\fs25}"
                        "chat top\r\n"),
              std::string::npos);
    EXPECT_NE(Script(folder.File("nested.ssa")).find("\\c&H00FF00\\fs25}nested\r\n"), std::string::npos);
    EXPECT_NE(Script(folder.File("s.ass.ssa")).find("{\\move(256, 375, 256, 375)\\c&HFF0000\\fs25}script bottom"),
              std::string::npos);
    // vpos 100 gives a start of 1.00 s.
    EXPECT_NE(Script(folder.File("chat.xml.ssa")).find("0:00:01.00,0:00:04.00,"), std::string::npos);
}

// Three inputs of three forms, one moved 2.5 s earlier: one subtitle, the comment that two of them hold ("top",
// at 1 s and at 0.5 s) shown once.
TEST(QuorbelConvert, MergesInputsIntoOneSubtitle) {
    testing::TempFolder folder;
    folder.Write("a.xml", kComments);  // four comments at 1 s
    folder.Write("b.json", kNestedJson);
    // c.ass gets a third event, "top" at 3 s.
    folder.Write("c.ass",
                 std::string(kScript) + "Dialogue: 0,0:00:03.00,0:00:06.00,Default,,0,0,0,,{\\pos(320,20)}top\n");
    // Shifting c.ass by -2.5 s moves its "top" from 3.00 to 0.50, ahead of a.xml's "top" at 1 s.
    const ProgramRun run = Convert(folder, {"--merge-into", "out.ssa", "--shift", "c.ass=-2.5", "--write-xml",
                                            "out.xml", "a.xml", "b.json", "c.ass"});
    ASSERT_EQ(run.status, 0) << run.err;
    // 4 + 2 + 3 = 9 comments are read, and one of the two "top" comments is dropped as a
    // duplicate, leaving 8. The written XML also holds 8.
    EXPECT_EQ(run.out,
              "a.xml: 4 comments\nb.json: 2 comments\nc.ass: 3 comments\n"
              "8 comments -> out.xml\n8 comments (1 duplicate shown once) -> out.ssa\n");
    const std::string script = Script(folder.File("out.ssa"));
    EXPECT_NE(script.find("Title: out\r\n"), std::string::npos);
    // The earlier of the two tops stays.
    for (const char* event : {"0:00:00.50,0:00:03.50,Medium,Tivok,0000,0000,0000,,{\\move(256, 25, 256, 25)\\c&HFFFFFF"
                              "\\fs25}top\r\n",
                              "0:00:01.50,0:00:04.50,", "}hello\r\n", "0:00:02.50,0:00:05.50,", "}script bottom\r\n",
                              "}nested\r\n", "}reverse\r\n", "}scrolling\r\n", "}bottom\r\n"}) {
        EXPECT_NE(script.find(event), std::string::npos) << event;
    }
    // Counting "Dialogue:" lines confirms 8 events, so the duplicate did not appear twice.
    size_t events = 0;
    for (size_t at = script.find("Dialogue:"); at != std::string::npos; at = script.find("Dialogue:", at + 1)) {
        ++events;
    }
    EXPECT_EQ(events, 8u);
    const std::string xml = testing::ReadFileBytes(folder.File("out.xml"));
    // "hello" from c.ass is written at 4.00 - 2.5 = 1.5 s.
    EXPECT_NE(xml.find("<d p=\"1.5,1,25,16777215,0,0,,\">hello</d>"), std::string::npos) << xml;

    // The same file twice: every comment is a duplicate, unless they are kept.
    const ProgramRun kept =
        Convert(folder, {"--merge-into", "all.ssa", "--keep-duplicates", "a.xml", "a.xml", "--no-top"});
    ASSERT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(kept.out, "a.xml: 4 comments\na.xml: 4 comments\n8 comments -> all.ssa\n");
    const ProgramRun once = Convert(folder, {"--merge-into", "once.ssa", "a.xml", "a.xml"});
    // Without --keep-duplicates, each of the second copy's 4 comments matches one in the first: 8
    // - 4 = 4.
    EXPECT_EQ(once.out, "a.xml: 4 comments\na.xml: 4 comments\n4 comments (4 duplicates shown once) -> once.ssa\n");
}

TEST(QuorbelConvert, StatsTellWhereTheCommentsAre) {
    testing::TempFolder folder;
    folder.Write("a.xml", kComments);
    folder.Write("b.json", kChatJson);
    folder.Write("words", "blue\n");
    const ProgramRun run = Convert(
        folder, {"--stats", "--no-bottom", "--block-words", "words", "--merge-into", "m.ssa", "a.xml", "b.json"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The merged totals add up the inputs: 4 + 2 = 6 comments, and 3 left out (2 bottoms turned
    // off and "blue" blocked by the word list).
    EXPECT_EQ(run.out,
              "a.xml: site XML, 4 comments: 2 scrolling, 1 top, 1 bottom\n"
              "  left out by the options: 2 (bottom turned off 1, blocked 1)\n"
              "  busiest minutes: 0:00 4\n"
              "b.json: chat JSON, 2 comments: 1 top, 1 bottom\n"
              "  left out on reading: 1 (command 1)\n"
              "  left out by the options: 1 (bottom turned off 1)\n"
              "  busiest minutes: 0:00 2\n"
              "merged: 6 comments: 2 scrolling, 2 top, 2 bottom\n"
              "  left out by the options: 3 (bottom turned off 2, blocked 1)\n"
              "  busiest minutes: 0:00 6\n");
    // --stats writes no script, not even the one named by --merge-into.
    EXPECT_FALSE(std::filesystem::exists(folder.File("m.ssa")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("a.xml.ssa")));
}

TEST(QuorbelConvert, SourceFlagsRefuseWhatCannotBeMeant) {
    // Each list pairs flags with values that cannot be meant together, or gives a value the flag
    // does not take. Every one exits with status 2 and the help hint.
    const std::vector<std::string> cases[] = {
        {"--merge-into", "out.ass", "a.xml"},
        {"--merge-into", "out.ssa", "--output", "x", "a.xml"},
        {"--shift", "a.xml", "a.xml"},
        {"--shift", "a.xml=soon", "a.xml"},
        {"--shift", "b.xml=1", "a.xml"},
        {"--shift", "a.xml=1e9", "a.xml"},
        {"--write-xml", "o.xml", "a.xml", "a.xml"},
        {"--stats", "--write-xml", "o.xml", "a.xml"},
        {"a.xml", "--merge-into"},
    };
    for (const auto& args : cases) {
        testing::TempFolder folder;
        folder.Write("a.xml", kComments);
        const ProgramRun run = Convert(folder, args);
        EXPECT_EQ(run.status, 2) << args[0] << " " << args[1];
        EXPECT_NE(run.err.find("Try 'quorbel-convert --help'."), std::string::npos);
    }
    // An input that cannot be read or is of no known form fails the merge: no subtitle is written.
    testing::TempFolder folder;
    folder.Write("a.xml", kComments);
    folder.Write("b.txt", "words");
    // b.txt comes before missing.xml, but only the unreadable file is reported, and no script is
    // written.
    const ProgramRun run = Convert(folder, {"--merge-into", "out.ssa", "a.xml", "b.txt", "missing.xml"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "cannot read missing.xml: No such file or directory\n");
    // Every readable input is counted before the unknown form fails the merge, so a.xml's line
    // still appears.
    const ProgramRun unknown = Convert(folder, {"--merge-into", "out.ssa", "a.xml", "b.txt"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.out, "a.xml: 4 comments\n");
    EXPECT_EQ(unknown.err, "cannot convert b.txt: unknown comment form\n");
    EXPECT_FALSE(std::filesystem::exists(folder.File("out.ssa")));
    // A shift alone moves a file converted by itself.
    const ProgramRun shifted = Convert(folder, {"--shift", "a.xml=-0.5", "a.xml"});
    EXPECT_EQ(shifted.status, 0);
    // The comments at 1.00 s move to 0.50 s.
    EXPECT_NE(Script(folder.File("a.xml.ssa")).find("Dialogue: Marked=0,0:00:00.50,"), std::string::npos);
}

}  // namespace
}  // namespace quorbel
