#include "app/video_remux_step.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "components/video_remux.h"
#include "net/transfer_cancel.h"
#include "platform/diagnostics.h"
#include "platform/paths.h"
#include "tasks/task_names.h"

namespace quorbel {
namespace {

std::string Upper(const char* extension) {
    std::string text = extension;
    for (char& c : text) {
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return text;
}

}  // namespace

std::string JoinedVideoPath(const TaskRecord& task) {
    return JoinPath(task.saveFolder, task.saveName + "." + VideoFileExtension(task));
}

std::optional<std::string> RemuxedVideoPath(const TaskRecord& task, VideoContainer container) {
    if (container == VideoContainer::Flv) {
        return std::nullopt;
    }
    return JoinPath(task.saveFolder, task.saveName + "." + ContainerName(container));
}

int RemuxTaskVideo(Session& session, const TaskRecord& task) {
    const VideoContainer container = session.options.Download().container;
    const std::optional<std::string> target = RemuxedVideoPath(task, container);
    const std::string source = JoinedVideoPath(task);
    // Only a video the download step joined whole is still under its name here: a failed or cut download removed it.
    if (!target || session.settings.Get().downloadVideo == 0 || task.partUrls.empty() || *target == source ||
        !PathExists(source)) {
        return 0;
    }
    Reporting& reporting = session.reporting;
    const std::string name = Upper(ContainerName(container));
    reporting.SetStatusText("正在转换为" + name + "...");
    reporting.SetProgress(0);

    RemuxRequest request;
    request.source = source;
    request.target = *target;
    request.container = container == VideoContainer::Mp4 ? RemuxContainer::Mp4 : RemuxContainer::Matroska;
    if (container == VideoContainer::Mkv) {
        const std::string subtitles = reporting.CurrentCommentFile() + ".ssa";
        if (PathExists(subtitles)) {
            request.subtitles = subtitles;
        }
    }
    request.progress = [&reporting](int percent) { reporting.SetProgress(percent); };
    request.stopRequested = [] { return CancelRequested(); };  // the task was cancelled: the FLV stays as it is
    request.unfinishedRecords = session.unfinishedRecords;

    if (const Outcome remuxed = RemuxVideo(request); !remuxed) {
        const std::string& error = remuxed.Message();
        Diagnostic(DiagnosticKind::kLine, "remux of %s failed: %s\r\n", source.c_str(), error.c_str());
        if (CancelRequested()) {
            reporting.AppendLog("转换为" + name + "已取消，保留FLV文件\r\n");
        } else {
            reporting.AppendLog("转换为" + name + "失败，保留FLV文件: " + error + "\r\n");
        }
        return 0;
    }
    reporting.AppendLog(name + "文件已保存至" + *target + "\r\n");
    if (std::remove(source.c_str()) != 0) {
        reporting.AppendLog("无法删除" + source + ": " + std::strerror(errno) + "\r\n");
    }
    reporting.SetProgress(100);
    return 0;
}

}  // namespace quorbel
