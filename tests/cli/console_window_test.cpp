// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/console_window.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "app/reporting.h"

namespace quorbel {
namespace {

// Flushes first so everything the console wrote reaches the file, then rewinds and reads it whole;
// the stream is left at its end, so later output is added after what was read.
std::string Content(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[256];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        text.append(buffer, n);
    }
    return text;
}

// Each test gets two fresh temporary files that stand in for standard output and standard error;
// the destructor closes them.
class Console : public ::testing::Test {
  protected:
    ~Console() override {
        std::fclose(out);
        std::fclose(err);
    }
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
};

TEST_F(Console, PrintsEachLogLineOnceWithTerminalLineEnds) {
    // The third argument is false here, which the last test shows means no progress bar is drawn.
    ConsoleWindow console(out, err, false);
    Reporting reporting(console);
    reporting.AppendLog("=======http://a start=======\r\n");
    reporting.AddToLog("Warning: file x is exsit...");
    reporting.AppendLog("file x is renameto y\r\n");
    reporting.ClearLog();
    reporting.AppendLog("任务没有完成！\r\n");
    // Each "\r\n" comes out as "\n", text from AddToLog without a line end runs straight into the
    // next line, and ClearLog neither prints nor repeats anything.
    EXPECT_EQ(Content(out),
              "=======http://a start=======\nWarning: file x is exsit...file x is renameto y\n任务没有完成！\n");
    EXPECT_EQ(Content(err), "");
}

TEST_F(Console, AnswersEveryQuestionWithItsDefaultOnStandardError) {
    ConsoleWindow console(out, err, false);
    EXPECT_EQ(
        console.ShowMessage("x 路径不存在，将要创建 ", "一定要选是", MessageButtons::YesNo, MessageOwner::NoOwner),
        MessageAnswer::Yes);
    EXPECT_EQ(
        console.ShowMessage("任务已完成，是否重新下载？", "name", MessageButtons::OkCancel, MessageOwner::MainWindow),
        MessageAnswer::Ok);
    EXPECT_EQ(console.ShowMessage("转换字幕文件错误.\r\n", "", MessageButtons::Ok, MessageOwner::NoOwner),
              MessageAnswer::Ok);
    // The title goes before the text with ": ", an empty title leaves only the text, and the
    // trailing "\r\n" becomes "\n".
    EXPECT_EQ(Content(err),
              "一定要选是: x 路径不存在，将要创建 \nname: 任务已完成，是否重新下载？\n转换字幕文件错误.\n");
    TaskRecord task;
    task.saveName = "title";
    // With no one to ask, the save name stays as it was.
    console.ConfirmSaveName(task);
    EXPECT_EQ(task.saveName, "title");
}

TEST_F(Console, DrawsProgressOnlyForATerminalAndClearsItAtTheEnd) {
    {
        ConsoleWindow quiet(out, err, false);
        quiet.StartSpeedTimer();
        quiet.SetProgress(50);
        quiet.StopSpeedTimer();
    }
    EXPECT_EQ(Content(err), "");

    ConsoleWindow terminal(out, err, true);
    terminal.SetSpeedSource([] { return std::string("1.00KB/s"); });
    terminal.StartSpeedTimer();
    terminal.SetProgress(50);
    terminal.StopSpeedTimer();
    const std::string drawn = Content(err);
    // 50 percent of a 30-character bar is 15 '#' characters and 15 '.' characters.
    EXPECT_NE(drawn.find("[###############...............]  50%"), std::string::npos) << drawn;
    // The last thing written is a carriage return and the ANSI erase-to-end-of-line sequence,
    // which leaves the terminal line blank.
    EXPECT_EQ(drawn.substr(drawn.size() - 4), "\r\033[K");
}

}  // namespace
}  // namespace quorbel
