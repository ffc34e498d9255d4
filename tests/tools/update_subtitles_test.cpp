// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/update_subtitles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "convert/comment_record.h"
#include "platform/paths.h"
#include "platform/work_folder.h"
#include "tests/support/convert_fixture.h"
#include "tests/support/recording_window.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/comment_files.h"
#include "text/encoding.h"

namespace quorbel {
namespace {

using testing::CommentFile;
using testing::EventLines;
using testing::ReadFileBytes;
using testing::ScriptText;

// Loads the comments with 3.0 as passed here and converts each UTF-16 text to UTF-8, keeping the
// list's order.
std::vector<std::string> Texts(const std::string& path) {
    CommentList comments;
    LoadComments(path, comments, 3.0);
    std::vector<std::string> texts;
    for (const CommentRecord& comment : comments) {
        texts.push_back(Utf16ToUtf8(comment.text));
    }
    return texts;
}

class Update : public ::testing::Test {
  protected:
    // A single finished task, saved as N in the temporary folder, with row 0 selected:
    // UpdateSubtitles acts on this task.
    Update() : state(window, folder.Path()) {
        TaskRecord task;
        task.pageUrl = "http://site/v/1";
        task.saveName = "N";
        task.saveFolder = folder.Path();
        state.tasks.AppendFinished(task);
        window.SetSelectedFinishedRow(0);
    }

    // The page resolves to a comment address; each download saves the next of the queued files, or answers with
    // the next queued result.
    UpdateSteps Steps() {
        UpdateSteps steps;
        // Every page resolves to the same comment address and player kind 1. The download step
        // checks this address on each call.
        steps.resolve = [](const std::string& pageUrl, const std::string&, const StepContext&, TaskRecord& task) {
            task.pageUrl = pageUrl;
            task.commentUrl = "http://comments/1.xml";
            task.playerKind = 1;
            return Outcome::Success();
        };
        // Records every path asked for. A queued result is returned and consumed first. Otherwise
        // an existing path gives AlreadyExists without writing, and a new path receives the next
        // queued file, which is then removed from files.
        steps.download = [this](Session&, const std::string& path, const std::string& url) {
            downloads.push_back(path);
            EXPECT_EQ(url, "http://comments/1.xml");
            if (!results.empty()) {
                const TransferResult result = results.front();
                results.erase(results.begin());
                return result;
            }
            if (PathExists(path)) {
                return TransferResult::AlreadyExists;
            }
            std::ofstream(path, std::ios::binary) << files.front();
            files.erase(files.begin());
            return TransferResult::Ok;
        };
        return steps;
    }

    std::string Saved(const std::string& name) { return folder.File(name); }

    testing::TempFolder folder;
    testing::TempFolder temp;
    // TEMP points at its own temporary folder for the fixture's life. The download paths below are
    // checked against WorkFolder().
    testing::ScopedEnv tempEnv{"TEMP", temp.Path()};
    testing::RecordingWindow window;
    Session state;
    std::vector<std::string> files;
    std::vector<TransferResult> results;
    std::vector<std::string> downloads;
};

// First update: base N.xml (a, b) merged with the download (b, c) gives a, b, c in N.[1]. Second:
// N.[1] is now the newest and merges with (c, d) into N.[2] as a, b, c, d.
TEST_F(Update, EachUpdateMergesTheNewestVersionIntoTheNext) {
    folder.Write("N.xml", CommentFile({{"1", "a"}, {"2", "b"}}));
    files = {CommentFile({{"2", "b"}, {"30", "c"}}), CommentFile({{"30", "c"}, {"60", "d"}})};

    EXPECT_EQ(UpdateSubtitles(state, Steps()), 0);
    EXPECT_EQ(Texts(Saved("N.[1]")), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(EventLines(ScriptText(ReadFileBytes(Saved("N.[1].ssa")))).size(), 3u);

    EXPECT_EQ(UpdateSubtitles(state, Steps()), 0);
    EXPECT_EQ(Texts(Saved("N.[2]")), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(EventLines(ScriptText(ReadFileBytes(Saved("N.[2].ssa")))).size(), 4u);

    // The earlier download stays; the second one went under the name with the time appended.
    ASSERT_EQ(downloads.size(), 3u);
    EXPECT_EQ(downloads[0], JoinPath(WorkFolder(), "N_new.xml"));
    EXPECT_EQ(downloads[1], JoinPath(WorkFolder(), "N_new.xml"));
    EXPECT_EQ(downloads[2].rfind(JoinPath(WorkFolder(), "N("), 0), 0u) << downloads[2];
    // N.xml is never rewritten. The two updates ask for six refreshes in all.
    EXPECT_EQ(Texts(Saved("N.xml")), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(window.Requests("message"), (std::vector<std::string>{"message[OK,owned] 成功: 转换新字幕成功",
                                                                    "message[OK,owned] 成功: 转换新字幕成功"}));
    EXPECT_EQ(window.Requests("refresh").size(), 6u);
}

TEST_F(Update, WithoutBaseFileTheDownloadAloneIsKept) {
    files = {CommentFile({{"5", "only"}})};
    UpdateSubtitles(state, Steps());
    EXPECT_EQ(Texts(Saved("N.[1]")), std::vector<std::string>{"only"});
}

TEST_F(Update, VersionsAreCountedUpToTheFirstGap) {
    // With no version file, the newest is N.xml and the target is N.[1]. With N.[1] and N.[3],
    // counting stops at the missing N.[2], so N.[3] is ignored.
    EXPECT_EQ(FindVersionPaths(folder.Path(), "N").newest, Saved("N.xml"));
    EXPECT_EQ(FindVersionPaths(folder.Path(), "N").target, Saved("N.[1]"));
    folder.Write("N.[1]", "");
    folder.Write("N.[3]", "");
    EXPECT_EQ(FindVersionPaths(folder.Path(), "N").newest, Saved("N.[1]"));
    EXPECT_EQ(FindVersionPaths(folder.Path(), "N").target, Saved("N.[2]"));
}

// A subtitle file under a version's name whose version is missing is another program's: the update writes the next
// number and leaves that file as it is.
TEST_F(Update, ASubtitleFileWithoutItsVersionStays) {
    // N.[1].ssa exists without N.[1], so the update skips number 1. It merges N.xml (a) with the
    // download (b) into N.[2].
    folder.Write("N.xml", CommentFile({{"1", "a"}}));
    folder.Write("N.[1].ssa", "someone else's\n");
    files = {CommentFile({{"2", "b"}})};

    EXPECT_EQ(UpdateSubtitles(state, Steps()), 0);

    EXPECT_EQ(ReadFileBytes(Saved("N.[1].ssa")), "someone else's\n");
    EXPECT_FALSE(PathExists(Saved("N.[1]")));
    EXPECT_EQ(Texts(Saved("N.[2]")), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(EventLines(ScriptText(ReadFileBytes(Saved("N.[2].ssa")))).size(), 2u);
}

// Renamed downloads are tried at most three times; then, as after any other failure, the update ends with the
// failure message and nothing is written.
TEST_F(Update, DownloadFailuresEndWithTheMessage) {
    // CannotCreate and AlreadyExists retry until three attempts. Aborted ends after one, and
    // Failed ends at once after an earlier CannotCreate, giving 2. Every case returns -1, shows
    // the same message, writes no N.[1] and asks for no refresh.
    struct Case {
        const char* name;
        std::vector<TransferResult> results;
        size_t attempts;
    };
    const Case cases[] = {
        {"cannot create",
         {TransferResult::CannotCreate, TransferResult::CannotCreate, TransferResult::CannotCreate},
         3},
        {"exists", {TransferResult::AlreadyExists, TransferResult::AlreadyExists, TransferResult::AlreadyExists}, 3},
        {"aborted", {TransferResult::Aborted}, 1},
        {"failed", {TransferResult::CannotCreate, TransferResult::Failed}, 2},
    };
    for (const Case& c : cases) {
        window.ClearTranscript();
        downloads.clear();
        results = c.results;
        EXPECT_EQ(UpdateSubtitles(state, Steps()), -1) << c.name;
        EXPECT_EQ(downloads.size(), c.attempts) << c.name;
        EXPECT_EQ(window.Requests("message"),
                  std::vector<std::string>{"message[OK,owned] 更新失败: 下载新的字幕文件失败！"})
            << c.name;
        EXPECT_FALSE(PathExists(Saved("N.[1]"))) << c.name;
        EXPECT_TRUE(window.Requests("refresh").empty()) << c.name;
    }
    // A name the file system refuses is dropped for the time alone.
    ASSERT_EQ(downloads.size(), 2u);
    EXPECT_EQ(downloads[1].rfind(JoinPath(WorkFolder(), "(")), 0u);
    EXPECT_EQ(downloads[1].substr(downloads[1].size() - 9), ")_new.xml");
}

TEST_F(Update, UnwritableVersionIsReportedAsAConversionError) {
    // Pointing the save folder at a folder that does not exist makes the version unwritable. The
    // update still returns 0 and shows the conversion-error message.
    state.tasks.WithLock([&](TaskListsData& lists) { lists.finishedTasks[0].saveFolder = folder.File("gone"); });
    files = {CommentFile({{"5", "x"}})};
    EXPECT_EQ(UpdateSubtitles(state, Steps()), 0);
    EXPECT_EQ(window.Requests("message"), std::vector<std::string>{"message[OK,owned] 错误: 转换新字幕错误"});
}

TEST_F(Update, NothingSelectedDoesNothing) {
    // Both -1 (no row) and 1 (past the single finished task) return 0 with no download and no
    // message.
    for (int row : {-1, 1}) {
        window.SetSelectedFinishedRow(row);
        EXPECT_EQ(UpdateSubtitles(state, Steps()), 0);
    }
    EXPECT_TRUE(downloads.empty());
    EXPECT_TRUE(window.Requests("message").empty());
}

}  // namespace
}  // namespace quorbel
