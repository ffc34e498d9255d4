// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/task_download.h"

#include <filesystem>
#include <system_error>

#include "app/save_under_task_name.h"
#include "app/video_download.h"
#include "net/comment_download.h"
#include "platform/diagnostics.h"
#include "platform/paths.h"
#include "platform/save_folder.h"

namespace quorbel {

namespace {

void AskForSaveFolder(WindowPort& port, const std::string& folder) {
    if (PathExists(folder))
        return;
    const MessageAnswer answer =
        port.ShowMessage(folder + " 路径不存在，将要创建 ", "一定要选是，否则保存不了视频字幕我可不负责哦~",
                         MessageButtons::YesNo, MessageOwner::NoOwner);
    if (answer != MessageAnswer::Yes)
        return;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !PathExists(folder)) {
        port.ShowMessage("文件夹创建失败，请手动建立！", "告诉你一个不幸的消息。。", MessageButtons::Ok,
                         MessageOwner::NoOwner);
    }
}

Outcome CommentFileFailed(Reporting& reporting, OutcomeKind kind) {
    Diagnostic(DiagnosticKind::kLine, "get sub xml file error!! exit.\r\n");
    reporting.AppendLog("下载字幕文件失败.\r\n");
    return {kind, "下载字幕文件失败."};
}

}  // namespace

Outcome DownloadTaskFiles(const StepContext& context, TaskRun& run) {
    Reporting& reporting = context.reporting;
    TaskRecord& task = run.task;
    reporting.SetStatusText("正在下载字幕文件...");
    reporting.SetProgress(0);
    // A task file of an earlier version may hold a relative folder.
    task.saveFolder = ResolveSaveFolder(task.saveFolder);
    AskForSaveFolder(context.window, task.saveFolder);

    // The name comes from a page title: one that would place the file elsewhere ("../x") is refused as a name the
    // file system cannot create.
    // The conversion writes NAME.xml.ssa beside it: a file of that name that this task did not write stays.
    const SavedUnderName saved =
        SaveUnderTaskName(reporting, task, "xml", "xml", {"xml.ssa"}, [&](const std::string& path) {
            return DownloadCommentFile(context.reporting, context.site, path, task.commentUrl, context.disk,
                                       context.download.maxCommentMib, context.unfinishedRecords);
        });
    switch (saved.result) {
        case TransferResult::Ok:
            Diagnostic(DiagnosticKind::kLine, "save sub xml file to \"%s\".\r\n", saved.path.c_str());
            reporting.AppendLog("字幕文件已保存至" + saved.path + "\r\n");
            run.commentFile = saved.path;
            context.partialFiles.Add(saved.path);
            if (context.settings.downloadVideo == 0)
                return Outcome::Success();
            return VideoDownloadStep(context, run);
        case TransferResult::Aborted:
            reporting.AppendLog("连接服务器失败.\r\n");
            return CommentFileFailed(reporting, OutcomeKind::Reported);
        case TransferResult::CannotCreate:
        case TransferResult::AlreadyExists:
            return CommentFileFailed(reporting, OutcomeKind::CannotWrite);
        default:
            return CommentFileFailed(reporting, OutcomeKind::Network);
    }
}

}  // namespace quorbel
