// SPDX-License-Identifier: GPL-3.0-or-later
// What the user owns survives what a machine does to a program: two first starts at once, a kill in the middle of a
// download, damaged files of the program's own in the command-line programs' way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "demo/demo_media.h"
#include "platform/paths.h"
#include "settings/options_file.h"
#include "tests/support/flv_test_files.h"
#include "tests/support/folder_watch.h"
#include "tests/workflow/site_fixture.h"

namespace quorbel {
namespace {

namespace fs = std::filesystem;
using demo::HttpResponse;
using testing::ReadFileBytes;
using testing::TempFolder;

// Every regular file under the folder and its bytes, by path relative to it.
std::map<std::string, std::string> FilesUnder(const std::string& folder) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder)) {
        return files;
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), folder).string()] = ReadFileBytes(entry.path().string());
        }
    }
    return files;
}

// Waits for the child and gives its exit status; -1 when a signal ended it.
int ExitStatus(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The programs, installed: run as a user who cannot write their folder (the build's, owned by root), they keep their
// files in that user's XDG folders, and the first start of each moves the files of an earlier version there. Two
// such starts at once move every file once and lose none.
TEST(OwnFiles, TwoFirstStartsAtOnceLoseNoFile) {
    if (::geteuid() != 0 || !testing::HaveProgram("setpriv")) {
        GTEST_SKIP() << "needs root and setpriv to run the programs as another user";
    }
    const std::string nobody = "65534";
    std::map<std::string, std::string> earlierFiles;  // by name in the earlier folder
    for (int i = 0; i < 300; ++i) {
        earlierFiles["当前设置" + std::to_string(i) + ".tcfg"] = "preset " + std::to_string(i);
    }
    earlierFiles["tivok.conf"] = "1.23\r\nserver\r\n";
    earlierFiles["quorbel-options.conf"] = "layout.mode = readable\n";
    earlierFiles["tivok.task"] = "1.23\r\n0\r\n0\r\n0\r\n";
    earlierFiles["unfinished/1-0.part-record"] = "record";
    std::map<std::string, std::string> expected;  // by path under the home folder
    for (const auto& [name, bytes] : earlierFiles) {
        const bool state = name == "tivok.task" || name.starts_with("unfinished/");
        expected[(state ? "state/quorbel/" : "config/quorbel/") + name] = bytes;
    }

    // The race is one of timing: each round is a new first start of both programs.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempFolder root;
        const std::string home = root.File("home");
        const std::string earlier = home + "/.local/share/quorbel";
        fs::create_directories(earlier + "/unfinished");
        for (const auto& [name, bytes] : earlierFiles) {
            std::ofstream(earlier + "/" + name, std::ios::binary) << bytes;
        }
        fs::permissions(root.Path(), fs::perms::all, fs::perm_options::add);
        ASSERT_EQ(std::system(("chown -R " + nobody + ":" + nobody + " '" + home + "'").c_str()), 0);

        auto start = [&](const char* program) {
            const pid_t child = fork();
            if (child == 0) {
                setenv("HOME", home.c_str(), 1);
                setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
                setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
                unsetenv("XDG_DATA_HOME");
                setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
                const int devNull = open("/dev/null", O_WRONLY);
                dup2(devNull, STDOUT_FILENO);
                execl("/usr/bin/setpriv", "setpriv", "--reuid", nobody.c_str(), "--regid", nobody.c_str(),
                      "--clear-groups", program, "--version", static_cast<char*>(nullptr));
                _exit(127);
            }
            return child;
        };
        const pid_t get = start(QUORBEL_GET_PROGRAM);
        const pid_t convert = start(QUORBEL_CONVERT_PROGRAM);
        ASSERT_EQ(ExitStatus(get), 0);
        ASSERT_EQ(ExitStatus(convert), 0);

        std::map<std::string, std::string> found = FilesUnder(home);
        std::erase_if(found, [](const auto& file) { return file.first.ends_with("quorbel.lock"); });
        EXPECT_EQ(found, expected);
        EXPECT_FALSE(fs::exists(earlier));
    }
}

// A video written under a working name: killed at any moment of its download, quorbel-get leaves no file under the
// video's name that is not whole, and its next start removes what the killed run left.
class KilledDownload : public ::testing::Test, public testing::SiteFixture {
  protected:
    KilledDownload() {
        AddVideo("7", testing::CommentFile({{"1", "x"}}));
        std::string playInfo = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<video>";
        for (int i = 0; i < 3; ++i) {
            const std::string path = "/seg/7-" + std::to_string(i) + ".flv";
            // Slow enough that the kill lands while the first bytes are arriving.
            server.Serve(path,
                         HttpResponse::Text(demo::SyntheticFlv(60, i), "video/x-flv").AcceptRanges().Drip(256 * 1024));
            playInfo += "<durl><url><![CDATA[" + server.Url(path) + "]]></url></durl>";
        }
        playInfo += "</video>\n";
        server.Serve("/v_play.php", HttpResponse::Text(playInfo, "text/xml"));
    }

    pid_t StartQuorbelGet(const std::vector<std::string>& arguments) {
        const pid_t child = fork();
        if (child == 0) {
            const int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
            std::vector<std::string> all = {QUORBEL_GET_PROGRAM, "--server", server.HostAndPort(), "--play-info-host",
                                            server.HostAndPort()};
            all.insert(all.end(), arguments.begin(), arguments.end());
            std::vector<char*> argv;
            for (std::string& argument : all) {
                argv.push_back(argument.data());
            }
            argv.push_back(nullptr);
            execv(QUORBEL_GET_PROGRAM, argv.data());
            _exit(127);
        }
        return child;
    }

    std::string Video() const { return saves.File(testing::kTitle + ".flv"); }
};

TEST_F(KilledDownload, LeavesNoCutVideoUnderItsNameAtOneOrFourConnections) {
    for (const char* connections : {"1", "4"}) {
        SCOPED_TRACE(std::string("connections ") + connections);
        for (const auto& entry : fs::directory_iterator(saves.Path())) {
            fs::remove_all(entry.path());
        }
        const pid_t child =
            StartQuorbelGet({"--connections", connections, "--save-folder", saves.Path(), PageUrl("7")});
        const std::string working = Video() + ".part";
        ASSERT_TRUE(testing::WaitForFolder(saves.Path(), [&] {
            struct stat info {};
            return ::stat(working.c_str(), &info) == 0 && info.st_size > 0;
        }));
        kill(child, SIGKILL);
        ExitStatus(child);
        EXPECT_FALSE(PathExists(Video()));
        EXPECT_TRUE(PathExists(working));

        // The next start, on another page's comments only, removes the killed run's working file.
        const std::string other = saves.File("next");
        fs::create_directories(other);
        EXPECT_EQ(ExitStatus(StartQuorbelGet({"--no-video", "--save-folder", other, PageUrl("7")})), 0);
        EXPECT_FALSE(PathExists(working));
        EXPECT_FALSE(PathExists(Video()));
    }
}

// Damaged own files at the start of quorbel-get: none is read past its bound or waited on, the run goes on with
// what could be read, says which file it could not use, and leaves the file as it is (the window owns it).
TEST(OwnFiles, QuorbelGetStartsWithDamagedOptionsAndSaysSo) {
    // A copy of the program in a folder of its own keeps its options there, out of the other tests' way.
    TempFolder folder;
    const std::string program = folder.File("quorbel-get");
    fs::copy_file(QUORBEL_GET_PROGRAM, program);
    const std::string options = OptionsFilePath(folder.Path());
    std::string manyKeys;
    for (int i = 0; i < 80000; ++i) {
        manyKeys += "key" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    }
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* told;  // part of the message; nullptr when nothing is wrong
    };
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(options.c_str(), 0600), 0); }, "not a regular file"},
        {"a folder", [&] { fs::create_directory(options); }, "directory"},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", options); }, "not a regular file"},
        {"100 MB of blank lines", [&] { std::ofstream(options) << std::string(100 << 20, '\n'); }, "MiB or larger"},
        {"80 000 keys", [&] { std::ofstream(options) << manyKeys; }, nullptr},
        {"a line without a key", [&] { std::ofstream(options) << "connections 4\n"; }, "line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        std::string output;
        EXPECT_EQ(testing::RunProgram({program, "--version"}, &output), 0);
        if (c.told != nullptr) {
            EXPECT_NE(output.find("quorbel-get: " + options + " does not read as whole"), std::string::npos) << output;
            EXPECT_NE(output.find(c.told), std::string::npos) << output;
        } else {
            EXPECT_EQ(output.find("does not read as whole"), std::string::npos) << output;
        }
        EXPECT_TRUE(PathExists(options));  // left where it is
        fs::remove_all(options);
    }
}

}  // namespace
}  // namespace quorbel
