// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/reencode_script.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/file_error.h"
#include "platform/paths.h"
#include "platform/work_folder.h"
#include "tests/support/flv_test_files.h"
#include "tests/support/folder_watch.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace quorbel {
namespace {

using testing::ReadFileBytes;
using testing::RunProgram;

// stat follows symlinks, so a link whose target is missing counts as absent.
bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Each text goes through ShellQuote into sh -c "printf '%s|' ...", which prints every argument it
// gets followed by a bar. Output equal to the text plus exactly one bar shows the text became one
// word, with no splitting, globbing, tilde or variable expansion, or command substitution.
TEST(ReencodeScript, QuotesEveryPathAsOneShellWord) {
    testing::TempFolder folder;
    // Either substitution case would create this file if the shell ran it.
    const std::string trap = folder.File("pwned");
    const std::vector<std::string> hostile = {
        "a'b",
        "''",
        "$(touch " + trap + ")",
        "`touch " + trap + "`",
        "  two  spaces ",
        "-n",
        "--help",
        "back\\slash",
        "a\nnew line",
        "*",
        "~",
        "$HOME",
        "; rm -rf x",
        "\"quoted\"",
        "中文 片名(09-12-31 23_05_07)",
    };
    for (const std::string& text : hostile) {
        SCOPED_TRACE(text);
        std::string output;
        EXPECT_EQ(RunProgram({"sh", "-c", "printf '%s|' " + ShellQuote(text)}, &output), 0);
        EXPECT_EQ(output, text + "|");
    }
    // This is checked once after every case, since any case could have run the touch.
    EXPECT_FALSE(Exists(trap));
}

TEST(ReencodeScript, HasTheStepsInOrder) {
    // Derived by hand from the steps: one re-encoding per source, the concatenation, the final re-encoding, the
    // deletion of the intermediates, the deletion of the script.
    ReencodeJob job{{"/tmp/tivokflvtmp0.flv", "/tmp/tivokflvtmp1.flv", "/tmp/tivokflvtmp2.flv"},
                    "/home/u/v/Name.mpg",
                    "/tmp/tivokflvtmp.sh",
                    "/tmp",
                    "/opt/q/ffmpeg",
                    ""};
    // These options sit between the input and the output on every ffmpeg line; -y lets ffmpeg
    // overwrite an output that already exists.
    const std::string o = " -c:v mpeg2video -qmin 1 -q:v 1 -strict unofficial -y ";
    // Every path is single-quoted, and cd, cat and rm get "--" before their file arguments.
    // all.mpg is left unquoted and relative, so it lands in the folder that cd entered; "|| exit
    // 1" stops the script before those relative steps can run anywhere else.
    const std::string expected =
        "#!/bin/sh\n"
        "cd -- '/tmp' || exit 1\n"
        "'/opt/q/ffmpeg' -i '/tmp/tivokflvtmp0.flv'" +
        o +
        "'/tmp/tivokflvtmp0.flv.mpg'\n"
        "'/opt/q/ffmpeg' -i '/tmp/tivokflvtmp1.flv'" +
        o +
        "'/tmp/tivokflvtmp1.flv.mpg'\n"
        "'/opt/q/ffmpeg' -i '/tmp/tivokflvtmp2.flv'" +
        o +
        "'/tmp/tivokflvtmp2.flv.mpg'\n"
        "cat -- '/tmp/tivokflvtmp0.flv.mpg' '/tmp/tivokflvtmp1.flv.mpg' '/tmp/tivokflvtmp2.flv.mpg' > all.mpg\n"
        "'/opt/q/ffmpeg' -i all.mpg" +
        o +
        "'/home/u/v/Name.mpg'\n"
        "rm -f -- '/tmp/tivokflvtmp0.flv.mpg' '/tmp/tivokflvtmp1.flv.mpg' '/tmp/tivokflvtmp2.flv.mpg' all.mpg\n"
        "rm -f -- '/tmp/tivokflvtmp.sh'\n";
    // The whole script is compared as one string, so any change of order, quoting or spacing fails
    // here.
    EXPECT_EQ(ReencodeScriptText(job), expected);
}

// The fake program reads $2 (the word after -i) and writes to its last argument, prefixing "mpg:".
// Each source X becomes "mpg:X", cat joins them into "mpg:Ampg:B...mpg:E", and the final step adds
// one more "mpg:". The expected bytes therefore show every source was used, in order.
TEST(ReencodeScript, RunsWithHostileNamesAndCleansUp) {
    testing::TempFolder folder;
    // A stand-in for ffmpeg that "re-encodes" by prefixing its input; it takes the input after -i and the output
    // last, as ffmpeg does.
    const std::string fake = folder.Write("fake ffmpeg",
                                          "#!/bin/sh\n"
                                          "in=$2\n"
                                          "for out; do :; done\n"
                                          "{ printf 'mpg:'; cat -- \"$in\"; } > \"$out\"\n");
    // The script calls the program by its path, so it needs the execute bit.
    chmod(fake.c_str(), 0700);
    const std::string trap = folder.File("pwned");
    std::vector<std::string> sources = {
        folder.Write("a'b.flv", "A"),
        folder.Write("$(touch " + std::string("pwned") + ").flv", "B"),
        folder.Write("`touch pwned`.flv", "C"),
        folder.Write(" sp ace.flv", "D"),
    };
    folder.Write("-lead.flv", "E");
    // This name starts with a dash and is relative, so it resolves only through the script's cd
    // into job.workingFolder.
    sources.push_back("-lead.flv");  // relative to the working folder
    ReencodeJob job{sources, folder.File("out 'final'.mpg"), folder.File("tivokflvtmp.sh"), folder.Path(), fake, ""};
    WriteReencodeScript(job);

    std::string output;
    EXPECT_EQ(RunProgram({"sh", job.scriptPath}, &output), 0) << output;
    EXPECT_EQ(ReadFileBytes(job.finalFile), "mpg:mpg:Ampg:Bmpg:Cmpg:Dmpg:E");
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        // Relative sources are looked up in the test folder, which is the job's working folder.
        const std::string path = source.front() == '/' ? source : folder.File(source);
        EXPECT_TRUE(Exists(path));
        // Each source stays where it was, while its intermediate ".mpg" is gone.
        EXPECT_FALSE(Exists(path + ".mpg"));
    }
    EXPECT_FALSE(Exists(folder.File("all.mpg")));
    // The script's last line removes the script itself.
    EXPECT_FALSE(Exists(job.scriptPath));
    EXPECT_FALSE(Exists(trap));
}

// The download's segments live in its working folder, which goes when the program ends while the script runs on:
// they move into a private folder of the script's own, which the script removes when it is done.
TEST(ReencodeScript, JobOfWorkingFilesRunsInItsOwnFolderAndRemovesIt) {
    // The segments are made in the process's work folder under TEMP. DefaultReencodeJob with
    // kMovedIn moves them into a new 0700 "quorbel-job-" folder, which serves as both the working
    // folder and the own folder. The script removes that folder, so the RemoveOwnWorkFolders call
    // that comes first must leave it alone.
    testing::TempFolder temp;
    const testing::ScopedEnv tempEnv("TEMP", temp.Path());
    const std::string fake =
        temp.Write("fake ffmpeg", "#!/bin/sh\nin=$2\nfor out; do :; done\ncat -- \"$in\" > \"$out\"\n");
    chmod(fake.c_str(), 0700);
    const std::string work = WorkFolder();
    std::vector<std::string> segments;
    for (const char* name : {"tivokflvtmp0.flv", "tivokflvtmp1.flv"}) {
        segments.push_back(JoinPath(work, name));
        UniqueFile file = CreateWorkFile(segments.back(), "wb");
        std::fputs(name, file.get());
    }

    ReencodeJob job = DefaultReencodeJob(segments, temp.File("video.mpg"), ReencodeSources::kMovedIn);
    job.ffmpeg = fake;

    // rfind with position 0 finds a match only at the start, so a result of 0 means the path
    // starts with that prefix.
    EXPECT_EQ(job.ownFolder.rfind(temp.Path() + "/quorbel-job-", 0), 0u) << job.ownFolder;
    struct stat info {};
    ASSERT_EQ(::stat(job.ownFolder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(job.workingFolder, job.ownFolder);
    EXPECT_EQ(job.scriptPath, JoinPath(job.ownFolder, "tivokflvtmp.sh"));
    EXPECT_EQ(job.sources, (std::vector<std::string>{JoinPath(job.ownFolder, "tivokflvtmp0.flv"),
                                                     JoinPath(job.ownFolder, "tivokflvtmp1.flv")}));
    // The segment is no longer in the work folder: it was moved, not copied.
    EXPECT_FALSE(Exists(segments[0]));
    RemoveOwnWorkFolders();  // the program ends before the script does

    WriteReencodeScript(job);
    std::string output;
    EXPECT_EQ(RunProgram({"sh", job.scriptPath}, &output), 0) << output;
    // This fake copies without a prefix, so the final file is the two segments' contents (their
    // own names) joined.
    EXPECT_EQ(ReadFileBytes(temp.File("video.mpg")), "tivokflvtmp0.flvtivokflvtmp1.flv");
    EXPECT_FALSE(Exists(job.ownFolder));
}

// The log sits beside the script, named with ".log" for ".sh": tivokflvtmp.sh becomes
// tivokflvtmp.log. With empty input, read fails, the echo after && is skipped, and only
// "started\n" reaches the log.
TEST(ReencodeScript, StartsDetachedWithItsOutputInALog) {
    testing::TempFolder folder;
    const testing::ScopedEnv noDisplay("DISPLAY", std::nullopt);
    const testing::ScopedEnv noWaylandDisplay("WAYLAND_DISPLAY", std::nullopt);
    const std::string script = folder.Write("tivokflvtmp.sh",
                                            "echo started\n"
                                            "read line && echo \"input: $line\"\n"
                                            "touch \"$(dirname \"$0\")/done\"\n");
    ASSERT_TRUE(StartReencodeScript(script));
    // The start returns before the script has run; wait for its mark.
    ASSERT_TRUE(testing::WaitForFolder(folder.Path(), [&] { return Exists(folder.File("done")); }));
    // Standard input is empty, so the script never waits for a key.
    EXPECT_EQ(ReadFileBytes(folder.File("tivokflvtmp.log")), "started\n");
}

// ReplaceScriptStarter installs the given launcher and returns the previous one. This lambda only
// records the path and reports success, so nothing actually runs.
TEST(ReencodeScript, ReplacedStarterGetsTheScriptAndWriteFailureIsAFileError) {
    testing::TempFolder folder;
    const testing::ScopedEnv tempEnv("TEMP", folder.Path());
    std::string started;
    ScriptStarter previous = ReplaceScriptStarter([&](const std::string& path) {
        started = path;
        return true;
    });
    ReencodeJob job = DefaultReencodeJob({"/x/a.flv"}, "/x/a.mpg");
    job.scriptPath = folder.File("tivokflvtmp.sh");
    // Writing puts ReencodeScriptText(job) into job.scriptPath with mode 0700 and then hands that
    // path to the starter.
    EXPECT_TRUE(WriteAndStartReencodeScript(job));
    EXPECT_EQ(started, job.scriptPath);
    EXPECT_EQ(ReadFileBytes(job.scriptPath), ReencodeScriptText(job));
    struct stat info {};
    ASSERT_EQ(::stat(job.scriptPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A script path in a missing folder makes the write fail. The failure comes out as a thrown
    // FileError whose message is "cannot write <path>: " followed by the system's text for ENOENT.
    job.scriptPath = folder.File("missing/tivokflvtmp.sh");
    try {
        WriteAndStartReencodeScript(job);
        ADD_FAILURE() << "no FileError";
    } catch (const FileError& error) {
        EXPECT_STREQ(error.what(), ("cannot write " + job.scriptPath + ": No such file or directory").c_str());
    }
    // The previous starter is put back so later tests use it.
    ReplaceScriptStarter(previous);
}

}  // namespace
}  // namespace quorbel
