// SPDX-License-Identifier: GPL-3.0-or-later
// Comment files a server should not have sent, taken through the runner and quorbel-get: a page in place of the
// comments fails the task and stays for the user to see; files that would take the parser minutes are refused; a
// cancel stops the conversion and leaves no script behind.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/conversion_step.h"
#include "app/task_runner.h"
#include "tests/workflow/site_fixture.h"

namespace quorbel {
namespace {

using testing::CommentFile;
using testing::ReadFileBytes;

// Builds a one-comment file whose message element carries count empty attributes a0, a1, ...; with
// 20000 it is the case the parser refuses for too many attributes.
std::string ManyAttributes(int count) {
    std::string file = "<?xml version=\"1.0\"?><information><data><playTime>1</playTime><message";
    for (int i = 0; i < count; ++i) {
        file += " a" + std::to_string(i) + "=\"\"";
    }
    return file + ">x</message></data></information>";
}

// The comment file as saved: in text mode, every LF written becomes CR LF.
std::string Saved(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        // Only LF is widened, and a CR already present stays, so "a\r\nb" would be saved as
        // "a\r\r\nb".
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return out;
}

// One hostile comment file: its name names the test, comments is served as the file, logLine is
// the line expected in place of the analysis line.
struct HostileCase {
    const char* name;
    std::string comments;
    const char* logLine;  // what the log says in place of the analysis line
};

// Google Test prints parameters with this, so a failure names the case rather than dumping a body
// that can hold 20000 attributes.
void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.name;
}

class HostileComments : public ::testing::TestWithParam<HostileCase>, public testing::SiteFixture {
  protected:
    // Name and folder are set here, so the runner saves straight to kTitle in the save folder,
    // where Comments() looks.
    TaskRecord Queued(const std::string& id) {
        TaskRecord task;
        task.pageUrl = PageUrl(id);
        task.saveName = testing::kTitle;
        task.saveFolder = saves.Path();
        return task;
    }
    std::string Comments() const { return saves.File(testing::kTitle + ".xml"); }
};

// The runner must fail the task, report the case's reason just before the unfinished-task line,
// and keep the comment file without writing a script.
TEST_P(HostileComments, FailTheTaskAndKeepTheFile) {
    AddVideo("31", GetParam().comments);
    state.tasks.AppendRunning(Queued("31"));

    RunTaskQueue(state);

    const TaskListsData lists = Lists();
    ASSERT_EQ(lists.failedTasks.size(), 1u);
    EXPECT_TRUE(lists.finishedTasks.empty());
    const std::string log = window.LastLogShown();
    EXPECT_EQ(log.find("分析字幕文件成功"), std::string::npos) << log;
    EXPECT_NE(log.find(std::string("\r\n") + GetParam().logLine + "\r\n任务没有完成！\r\n"), std::string::npos) << log;
    // The kept file equals the served bytes only after the text-mode line endings that Saved adds.
    EXPECT_EQ(ReadFileBytes(Comments()), Saved(GetParam().comments));
    EXPECT_FALSE(std::filesystem::exists(Comments() + ".ssa"));
}

// quorbel-get prints the same reason on standard output, but on its own LF-ended line rather than
// the window's CR LF; standard error is discarded.
TEST_P(HostileComments, QuorbelGetExitsWithOne) {
    AddVideo("32", GetParam().comments);
    const std::string command = std::string("'") + QUORBEL_GET_PROGRAM + "' --no-video --server " +
                                server.HostAndPort() + " --play-info-host " + server.HostAndPort() +
                                " --save-folder '" + saves.Path() + "' '" + PageUrl("32") + "' 2>/dev/null </dev/null";
    std::string out;
    // popen reads only the child's standard output, which is what out collects.
    std::FILE* pipe = popen(command.c_str(), "r");
    char block[4096];
    for (size_t n; (n = std::fread(block, 1, sizeof block, pipe)) > 0;) {
        out.append(block, n);
    }
    // pclose gives the child's wait status, decoded with the WIF macros.
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    EXPECT_NE(out.find(std::string("\n") + GetParam().logLine + "\n"), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::exists(Comments()));
    EXPECT_FALSE(std::filesystem::exists(Comments() + ".ssa"));
}

// Each case's name becomes the test-name suffix through the generator lambda.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileComments,
    ::testing::Values(HostileCase{"HtmlPage",
                                  "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>404</title></head>"
                                  "<body>Not here</body></html>\n",
                                  "分析字幕文件失败: 下载的文件不是弹幕文件，已保留该文件."},
                      HostileCase{"WellFormedPage", "<html><body><p>moved</p></body></html>",
                                  "分析字幕文件失败: 下载的文件不是弹幕文件，已保留该文件."},
                      HostileCase{"Empty", "", "分析字幕文件失败: 下载的文件不是弹幕文件，已保留该文件."},
                      HostileCase{"EntityDeclarations",
                                  "<?xml version=\"1.0\"?><!DOCTYPE information [<!ENTITY a \"aaaaaaaaaa\">"
                                  "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><information>" +
                                      CommentFile({{"1", "&b;"}}).substr(53),
                                  "分析字幕文件失败: 文件含有文档类型声明."},
                      HostileCase{"AnElementWithTooManyAttributes", ManyAttributes(20000),
                                  "分析字幕文件失败: 元素的属性过多."}),
    [](const auto& info) { return std::string(info.param.name); });

// A comment file that parses converts as it always has, with or without comments.
TEST(CommentDocuments, EmptyAndCutDocumentsStillFinish) {
    // One file holds an information element with no comments, the other is cut mid-file; both must
    // still parse, finish and report analysis success.
    for (const std::string& comments :
         {std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<information>\n</information>\n"),
          CommentFile({{"1", "x"}, {"2", "y"}}).substr(0, 300)}) {  // cut inside the second comment
        // A fresh SiteFixture for each document, so no lists, files or served paths carry over
        // from the first.
        testing::SiteFixture site;
        site.AddVideo("33", comments);
        TaskRecord task;
        task.pageUrl = site.PageUrl("33");
        task.saveName = testing::kTitle;
        task.saveFolder = site.saves.Path();
        site.state.tasks.AppendRunning(task);
        RunTaskQueue(site.state);
        EXPECT_EQ(site.Lists().finishedTasks.size(), 1u);
        EXPECT_NE(site.window.LastLogShown().find("\r\n分析字幕文件成功.\r\n"), std::string::npos);
    }
}

// A plain SiteFixture; the test swaps one step of the runner.
class CancelledConversion : public ::testing::Test, public testing::SiteFixture {};

// The cancel comes as the conversion starts: no analysis is reported and no script is left.
TEST_F(CancelledConversion, LeavesNoScriptAndFailsTheTask) {
    AddVideo("34", CommentFile({{"1", "x"}, {"2", "y"}}));
    TaskRecord task;
    task.pageUrl = PageUrl("34");
    task.saveName = testing::kTitle;
    task.saveFolder = saves.Path();
    state.tasks.AppendRunning(task);
    // Only the convert step is replaced: it raises the cancel flag and then calls the real
    // conversion, so the flag is already set once conversion begins.
    TaskSteps steps = RealTaskSteps();
    steps.convert = [this](const StepContext& context, TaskRun& run) {
        state.cancelTask = true;
        return ConvertTaskComments(context, run, run.task.playerKind);
    };

    // This overload runs the queue with the given steps in place of the real ones.
    RunTaskQueue(state, steps);

    const std::string log = window.LastLogShown();
    EXPECT_EQ(log.find("分析字幕文件成功"), std::string::npos) << log;
    EXPECT_NE(log.find("任务已取消.\r\n任务没有完成！\r\n"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(saves.File(testing::kTitle + ".xml.ssa")));
    EXPECT_EQ(Lists().failedTasks.size(), 1u);
}

}  // namespace
}  // namespace quorbel
