// Stands in for the video step until the video download is built; removed when it lands.
#include "net/diagnostics.h"
#include "net/video_download.h"

namespace quorbel {

int VideoDownloadStep(MainWindowState& window, TaskRecord&) {
    NetDiagnostic("video download is not available in this build\r\n");
    window.reporting.AppendLog("下载视频失败.\r\n");
    return -1;
}

}  // namespace quorbel
