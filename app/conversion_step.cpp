// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/conversion_step.h"

#include <cstdio>

#include "app/conversion_settings.h"
#include "app/layout_options_file.h"
#include "convert/comment_list_conversion.h"
#include "convert/comment_record.h"
#include "convert/video_size.h"
#include "platform/cancel_flag.h"
#include "platform/diagnostics.h"
#include "text/c_numbers.h"
#include "text/encoding.h"

namespace quorbel {
namespace {

// The log's line for a comment file that is not converted, or nullptr when it is to be converted. A file refused
// for its cost fails everywhere; a downloaded file that is no comment document (a page the server sent instead)
// fails its task, while a local file converts as written, to a script without events.
const char* RefusedFileLine(const CommentFileStatus& status, bool downloaded) {
    switch (status.refusal) {
        case CommentFileRefusal::kDeclarations:
            return "分析字幕文件失败: 文件含有文档类型声明.\r\n";
        case CommentFileRefusal::kTooManyAttributes:
            return "分析字幕文件失败: 元素的属性过多.\r\n";
        case CommentFileRefusal::kTooDeep:
            return "分析字幕文件失败: 元素嵌套过深.\r\n";
        case CommentFileRefusal::kNone:
            break;
    }
    if (downloaded && !status.IsCommentDocument()) {
        return "分析字幕文件失败: 下载的文件不是弹幕文件，已保留该文件.\r\n";
    }
    return nullptr;
}

Outcome ConvertComments(const StepContext& context, const std::string& path, int newFormat, bool downloaded) {
    context.reporting.SetStatusText("正在分析字幕文件...");
    CommentList comments;
    CommentFileStatus status;
    LoadCommentsInTimeOrder(path, comments, context.settings.displayTime, status);
    if (status.cancelled || CancelRequested()) {
        return Outcome::Cancelled();  // the runner tells the cancel
    }
    if (const char* line = RefusedFileLine(status, downloaded)) {
        Diagnostic(DiagnosticKind::kLine, "cannot convert %s: %s\n", path.c_str(), DescribeCommentFile(status));
        context.reporting.AppendLog(line);
        return {OutcomeKind::BadData, line};
    }
    // An unreadable file is an empty list, not a failure: its subtitle file simply holds no events.
    context.reporting.AppendLog("分析字幕文件成功.\r\n");
    if (TraceEnabled()) {
        for (const CommentRecord& comment : comments) {
            Diagnostic(DiagnosticKind::kTrace, "playTime:%s, fontsize=%i, fontcolor=%X, mode=%i,\r\n\t sub=\"%s\"\r\n",
                       FormatFixed(comment.playTime).c_str(), comment.fontSize, comment.colour, comment.mode,
                       Utf16ToUtf8(comment.text).c_str());
        }
    }
    context.reporting.SetStatusText("正在转换字幕文件...");
    ConversionOptions options = ConversionOptionsFrom(context.settings, newFormat);
    options.disk = context.disk;
    options.refuseLinks = true;
    options.layout = WithStageOfVideoBeside(context.layout, path);
    if (const Outcome converted = ConvertCommentList(comments, path, options); !converted) {
        if (CancelRequested()) {
            return Outcome::Cancelled();
        }
        Diagnostic(DiagnosticKind::kLine, "cannot write %s.ssa: %s\n", path.c_str(), converted.Message().c_str());
        context.reporting.AppendLog("转换字幕文件错误.\r\n");
        return converted;
    }
    context.reporting.AppendLog("转换好的字幕文件已保存至" + path + ".ssa\r\n");
    return Outcome::Success();
}

}  // namespace

Outcome ConvertTaskComments(const StepContext& context, TaskRun& run, int newFormat) {
    Outcome converted = ConvertComments(context, run.commentFile, newFormat, true);
    if (converted) {
        run.subtitleFile = run.commentFile + ".ssa";
    }
    return converted;
}

Outcome ConvertLocalComments(const StepContext& context, const std::string& path, int newFormat) {
    return ConvertComments(context, path, newFormat, false);
}

}  // namespace quorbel
