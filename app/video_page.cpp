// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/video_page.h"

#include <unistd.h>

#include <stdexcept>

#include "net/http_transfer.h"
#include "net/page_scan.h"
#include "net/play_info.h"
#include "platform/diagnostics.h"
#include "platform/paths.h"
#include "platform/save_folder.h"
#include "platform/work_folder.h"

namespace quorbel {

namespace {

Outcome Resolve(const std::string& pageUrl, const std::string& serverAddress, const StepContext& context,
                TaskRecord& task) {
    task.pageUrl = pageUrl;
    // The task keeps the folder its files go to, whatever folder the program is started from later.
    task.saveFolder = ResolveSaveFolder(context.settings.defaultSaveFolder);

    VideoPageScan scan;
    const TransferResult scanned = ScanVideoPage(context.reporting, context.site, pageUrl, scan);
    if (scan.playerKindFound)
        task.playerKind = scan.playerKind;
    if (scanned == TransferResult::Aborted) {
        Diagnostic(DiagnosticKind::kLine, "read flv id error!! exit.\r\n");
        return {OutcomeKind::Reported, "read flv id error"};  // the fault box and the log told why
    }
    if (scanned != TransferResult::Ok) {
        Diagnostic(DiagnosticKind::kLine, "read flv id error!! exit.\r\n");
        // What the page was, so that the log says why it names no video: an error page, or a page of another kind.
        const std::string why = scan.status >= 400     ? "网页返回了错误 " + std::to_string(scan.status)
                                : scan.playerKindFound ? "网页中的播放器没有给出视频"
                                                       : "网页中没有找到视频播放器";
        const std::string told = "url解析出错：" + why + "（" + pageUrl + "）";
        context.reporting.AppendLog(told + "\r\n");
        return {OutcomeKind::BadData, told};
    }

    const std::string& playInfoHost =
        context.download.playInfoHost.empty() ? context.site.playInfoHost : context.download.playInfoHost;
    const std::string playInfoUrl = "http://" + playInfoHost + "/v_play.php?vid=" + scan.videoId;
    const std::string commentUrl =
        scan.playerKind == 1
            ? "http://" + serverAddress + "/newflvplayer/xmldata/" + scan.videoId + "/comment_on.xml?r=1"
            : "http://" + serverAddress + "/flvplayer/xmldata/" + scan.videoId + "/comment_on.xml?a=1";

    std::vector<std::string> segments;
    if (scan.fileUrl.empty()) {
        const std::string tempPath = JoinPath(WorkFolder(), "tivokdynamictemp.xml");
        // The answer of an earlier task of this process gives way to this one's.
        ::unlink(tempPath.c_str());
        if (FetchPlayInfo(context.reporting, context.site, tempPath, playInfoUrl) != TransferResult::Ok) {
            Diagnostic(DiagnosticKind::kLine, "get dynamic flv url %s error!! exit.\r\n", playInfoUrl.c_str());
            return {OutcomeKind::Network, "get dynamic flv url " + playInfoUrl + " error"};
        }
        if (ReadPlayInfo(tempPath, segments) != TransferResult::Ok) {
            Diagnostic(DiagnosticKind::kLine, "read tivok flv real address error!! exit.\r\n");
            return {OutcomeKind::BadData, "read tivok flv real address error"};
        }
        Diagnostic(DiagnosticKind::kLine, "realurl: %s\r\n", segments.front().c_str());
    } else {
        segments.push_back(scan.fileUrl);
    }

    if (task.saveName.empty())
        task.saveName = scan.title;
    task.partUrls = std::move(segments);
    task.commentUrl = commentUrl;
    return Outcome::Success();
}

Outcome ResolveFailed(Reporting& reporting, const std::string& reason) {
    reporting.AppendLog("url解析出错：" + reason + "\r\n");
    return {OutcomeKind::Network, "url解析出错：" + reason};
}

}  // namespace

Outcome ResolveVideoPage(const std::string& pageUrl, const std::string& serverAddress, const StepContext& context,
                         TaskRecord& task) {
    // A transfer the retry rule does not take (a session that cannot be made), or a TEMP folder that cannot take the
    // document, is a page that could not be resolved: every caller (Start, Add, the runner, the subtitle update,
    // quorbel-get) handles the failure, and the log says why.
    try {
        return Resolve(pageUrl, serverAddress, context, task);
    } catch (const std::runtime_error& error) {  // TransferError, FileError, std::system_error
        return ResolveFailed(context.reporting, error.what());
    }
}

}  // namespace quorbel
