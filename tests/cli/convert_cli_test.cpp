// quorbel-convert run as a user runs it: arguments in, one line per file, exit status out.
#include <fcntl.h>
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

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

ProgramRun Convert(const testing::TempFolder& folder, std::vector<std::string> args,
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
        if (chdir(folder.Path().c_str()) != 0) {
            _exit(126);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ProgramRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = testing::ReadFileBytes(outPath);
    run.err = testing::ReadFileBytes(errPath);
    return run;
}

std::string Script(const std::string& path) {
    const std::string bytes = testing::ReadFileBytes(path);
    std::u16string units;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return Utf16ToUtf8(units);
}

const char kComments[] =
    "<i><d p=\"1,1,25,16777215,0,0,a,1\">scrolling</d><d p=\"1,5,25,16777215,0,0,a,2\">top</d>"
    "<d p=\"1,4,25,16777215,0,0,a,3\">bottom</d><d p=\"1,1,25,255,0,0,a,4\">blue</d></i>";

TEST(QuorbelConvert, ConvertsEachFileWithOneLinePerFile) {
    testing::TempFolder folder;
    folder.Write("a.xml", kComments);
    folder.Write("b.xml", "<i></i>");
    const ProgramRun run = Convert(folder, {"a.xml", "b.xml"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "a.xml: 4 comments -> a.xml.ssa\nb.xml: 0 comments -> b.xml.ssa\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(testing::ReadFileBytes(folder.File("a.xml.ssa")).substr(0, 4), std::string("\xFF\xFE[\0", 4));
    const std::string script = Script(folder.File("a.xml.ssa"));
    EXPECT_NE(script.find("{\\move(256, 25, 256, 25)\\c&HFFFFFF\\fs25}top\r\n"), std::string::npos);
    EXPECT_NE(script.find("Style: Big, 宋体,37,"), std::string::npos);
}

TEST(QuorbelConvert, OptionsOverrideTheSettings) {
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
    };
    for (const auto& c : cases) {
        testing::TempFolder folder;
        folder.Write("a.xml", kComments);
        std::vector<std::string> args = c.options;
        args.push_back("a.xml");
        const ProgramRun run = Convert(folder, args);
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
    std::filesystem::copy_file(QUORBEL_CONVERT_PROGRAM, program);
    AppSettings settings;
    settings.convertScrolling = 0;
    settings.fontName = "Noto Sans";
    folder.Write("program/tivok.conf", FormatSettingsFile(settings));

    const ProgramRun run = Convert(folder, {"--no-top", "a.xml"}, program);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string script = Script(folder.File("a.xml.ssa"));
    EXPECT_NE(script.find("Style: Big, Noto Sans,"), std::string::npos);
    EXPECT_NE(script.find("}bottom"), std::string::npos);
    EXPECT_EQ(script.find("}scrolling"), std::string::npos);  // from the file
    EXPECT_EQ(script.find("}top"), std::string::npos);        // from the option
}

TEST(QuorbelConvert, OutputNamesTheBase) {
    testing::TempFolder folder;
    folder.Write("a.xml", kComments);
    const ProgramRun run = Convert(folder, {"--output", "sub/../named", "a.xml"});
    EXPECT_EQ(run.status, 1);  // "sub" does not exist
    EXPECT_EQ(run.err, "cannot write sub/../named.ssa: No such file or directory\n");
    const ProgramRun named = Convert(folder, {"--output", "named", "a.xml"});
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(named.out, "a.xml: 4 comments -> named.ssa\n");
    EXPECT_NE(Script(folder.File("named.ssa")).find("Title: named\r\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder.File("a.xml.ssa")));
}

TEST(QuorbelConvert, UsageErrorsExitWith2) {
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
        {"--jobs", "0", "a.xml"},
        {"--jobs", "two", "a.xml"},
    };
    for (const auto& args : cases) {
        testing::TempFolder folder;
        folder.Write("a.xml", kComments);
        const ProgramRun run = Convert(folder, args);
        EXPECT_EQ(run.status, 2) << args.size();
        EXPECT_NE(run.err.find("Try 'quorbel-convert --help'."), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(folder.File("a.xml.ssa")));
    }
    testing::TempFolder folder;
    const ProgramRun help = Convert(folder, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: quorbel-convert [OPTION]... FILE...\n", 0), 0u);
}

TEST(QuorbelConvert, FailuresAreReportedPerFile) {
    testing::TempFolder folder;
    folder.Write("a.xml", kComments);
    folder.Write("plain", "x");
    std::filesystem::create_directory(folder.File("folder.xml"));
    std::filesystem::create_symlink("/dev/full", folder.File("full.xml.ssa"));
    folder.Write("full.xml", kComments);
    const ProgramRun run = Convert(folder, {"missing.xml", "a.xml", "folder.xml", "full.xml"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "a.xml: 4 comments -> a.xml.ssa\n");
    EXPECT_EQ(run.err,
              "cannot read missing.xml: No such file or directory\n"
              "cannot read folder.xml: Is a directory\n"
              "cannot write full.xml.ssa: No space left on device\n");
    EXPECT_FALSE(std::filesystem::exists(folder.File("missing.xml.ssa")));

    const ProgramRun notFolder = Convert(folder, {"--output", "plain/x", "a.xml"});
    EXPECT_EQ(notFolder.status, 1);
    EXPECT_EQ(notFolder.err, "cannot write plain/x.ssa: Not a directory\n");
}

TEST(QuorbelConvert, JobsConvertInParallelAndReportInTheOrderGiven) {
    testing::TempFolder folder;
    std::string big = "<i>";
    for (int i = 0; i < 20000; ++i) {
        big += "<d p=\"" + std::to_string(i % 600) + ",1,25,16777215,0,0,a,1\">comment " + std::to_string(i) + "</d>";
    }
    big += "</i>";
    folder.Write("big.xml", big);  // first, and slowest
    folder.Write("a.xml", kComments);
    folder.Write("b.xml", "<i></i>");
    for (const char* layout : {"classic", "readable"}) {
        const ProgramRun run =
            Convert(folder, {"--jobs", "3", "--layout", layout, "big.xml", "missing.xml", "a.xml", "b.xml"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out,
                  "big.xml: 20000 comments -> big.xml.ssa\n"
                  "a.xml: 4 comments -> a.xml.ssa\n"
                  "b.xml: 0 comments -> b.xml.ssa\n");
        EXPECT_EQ(run.err, "cannot read missing.xml: No such file or directory\n");
        const ProgramRun one = Convert(folder, {"--layout", layout, "--output", "alone", "a.xml"});
        ASSERT_EQ(one.status, 0);
        EXPECT_EQ(testing::ReadFileBytes(folder.File("alone.ssa")).substr(200),
                  testing::ReadFileBytes(folder.File("a.xml.ssa")).substr(200));  // the same script but its title
    }
}

TEST(QuorbelConvert, BrokenCommentFilesGiveWhatWasRead) {
    testing::TempFolder folder;
    folder.Write("empty.xml", "");
    folder.Write("text.xml", "not xml at all");
    folder.Write("cut.xml", std::string(kComments).substr(0, 120));  // ends inside the third comment's text
    const ProgramRun run = Convert(folder, {"empty.xml", "text.xml", "cut.xml"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "empty.xml: 0 comments -> empty.xml.ssa\n"
              "text.xml: 0 comments -> text.xml.ssa\n"
              "cut.xml: 2 comments -> cut.xml.ssa\n");
}

}  // namespace
}  // namespace quorbel
