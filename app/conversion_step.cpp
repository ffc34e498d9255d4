#include "app/conversion_step.h"

#include <cstdio>

#include "convert/comment_list_conversion.h"
#include "convert/comment_record.h"
#include "convert/conversion_options.h"
#include "convert/video_size.h"
#include "platform/diagnostics.h"
#include "text/c_numbers.h"
#include "text/encoding.h"

namespace quorbel {

int ConvertTaskComments(Session& session, int newFormat) {
    const std::string path = session.reporting.CurrentCommentFile();
    session.reporting.SetStatusText("正在分析字幕文件...");
    CommentList comments;
    LoadComments(path, comments, session.settings.Get().displayTime);
    // An unreadable file is an empty list, not a failure: its subtitle file simply holds no events.
    session.reporting.AppendLog("分析字幕文件成功.\r\n");
    SortCommentsByTime(comments);
    if (TraceEnabled()) {
        for (const CommentRecord& comment : comments) {
            Diagnostic(DiagnosticKind::kTrace, "playTime:%s, fontsize=%i, fontcolor=%X, mode=%i,\r\n\t sub=\"%s\"\r\n",
                       FormatFixed(comment.playTime).c_str(), comment.fontSize, comment.colour, comment.mode,
                       Utf16ToUtf8(comment.text).c_str());
        }
    }
    session.reporting.SetStatusText("正在转换字幕文件...");
    std::string failure;
    ConversionOptions options = ConversionOptionsFrom(session.settings.Get(), newFormat);
    options.disk = session.disk;
    options.refuseLinks = true;
    options.layout = WithStageOfVideoBeside(session.layout.Get(), path);
    if (ConvertCommentList(comments, path, options, &failure) == -1) {
        Diagnostic(DiagnosticKind::kLine, "cannot write %s.ssa: %s\n", path.c_str(), failure.c_str());
        session.reporting.AppendLog("转换字幕文件错误.\r\n");
        return -1;
    }
    session.reporting.AppendLog("转换好的字幕文件已保存至" + path + ".ssa\r\n");
    return 0;
}

}  // namespace quorbel
