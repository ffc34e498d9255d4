// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/video_remux_step.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "components/video_remux.h"
#include "net/transfer_cancel.h"
#include "platform/diagnostics.h"
#include "platform/paths.h"

namespace quorbel {
namespace {

// Uppercases ASCII letters only, for the status and log text: "mkv" gives "MKV", and any other
// byte passes unchanged, whatever the locale.
std::string Upper(const char* extension) {
    std::string text = extension;
    for (char& c : text) {
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return text;
}

}  // namespace

Outcome RemuxTaskVideo(const StepContext& context, TaskRun& run) {
    const VideoContainer container = context.download.container;
    const std::string& source = run.videoFile;
    // Nothing to remux when FLV is wanted or when the download step recorded no video file.
    if (container == VideoContainer::Flv || source.empty()) {
        return Outcome::Success();
    }
    // The new file sits beside the video under the name the download step settled on.
    const std::string target = JoinPath(run.task.saveFolder, run.task.saveName + "." + ContainerName(container));
    // A video handed over to the re-encoding script is not there yet.
    if (target == source || !PathExists(source)) {
        // Both skips end the step as a success and leave run.remuxedVideo unset.
        return Outcome::Success();
    }
    Reporting& reporting = context.reporting;
    const std::string name = Upper(ContainerName(container));
    reporting.SetStatusText("正在转换为" + name + "...");
    reporting.SetProgress(0);

    RemuxRequest request;
    request.source = source;
    request.target = target;
    // Every container other than Mp4 is requested as Matroska.
    request.container = container == VideoContainer::Mp4 ? RemuxContainer::Mp4 : RemuxContainer::Matroska;
    if (container == VideoContainer::Mkv) {
        // A subtitle track is added only for MKV, and only when the run recorded a subtitle file
        // that still exists.
        if (!run.subtitleFile.empty() && PathExists(run.subtitleFile)) {
            request.subtitles = run.subtitleFile;
        }
    }
    request.progress = [&reporting](int percent) { reporting.SetProgress(percent); };
    request.stopRequested = [] { return CancelRequested(); };  // the task was cancelled: the FLV stays as it is
    request.unfinishedRecords = context.unfinishedRecords;

    if (const Outcome remuxed = RemuxVideo(request); !remuxed) {
        const std::string& error = remuxed.Message();
        Diagnostic(DiagnosticKind::kLine, "remux of %s failed: %s\r\n", source.c_str(), error.c_str());
        // Cancellation is told from failure by checking the cancel flag again after the remux
        // returned. A cancel ends the step as a success, so the task finishes with its FLV. Any
        // other failure returns the remux's own outcome.
        if (CancelRequested()) {
            reporting.AppendLog("转换为" + name + "已取消，保留FLV文件\r\n");
        } else {
            reporting.AppendLog("转换为" + name + "失败，保留FLV文件: " + error + "\r\n");
            return remuxed;
        }
        return Outcome::Success();
    }
    reporting.AppendLog(name + "文件已保存至" + target + "\r\n");
    run.remuxedVideo = target;
    // The FLV is removed only after a successful remux. If removal fails, the error is logged and
    // the step still succeeds, leaving both files.
    if (std::remove(source.c_str()) != 0) {
        reporting.AppendLog("无法删除" + source + ": " + std::strerror(errno) + "\r\n");
    }
    reporting.SetProgress(100);
    return Outcome::Success();
}

}  // namespace quorbel
