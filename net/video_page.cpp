/*
 * Turns a video page address into what the task needs to fetch. It scans the page for the video
 * id, title, player kind and sometimes a direct file address. That address becomes the only
 * segment; without one, the play-info document is fetched into a temporary file and the segment
 * addresses are read from it. On success it fills the task and returns 0; every failed step logs a
 * diagnostic and returns -1.
 */
#include "net/video_page.h"

#include "net/diagnostics.h"
#include "net/page_scan.h"
#include "net/play_info.h"
#include "text/paths.h"
#include "text/save_folder.h"

namespace quorbel {

int ResolveVideoPage(const std::string& pageUrl, const std::string& serverAddress, MainWindowState& window,
                     TaskRecord& task) {
    task.pageUrl = pageUrl;
    // The task keeps the folder its files go to, whatever folder the program is started from later.
    task.saveFolder = ResolveSaveFolder(window.settings.Get().defaultSaveFolder);

    VideoPageScan scan;
    const TransferResult scanned = ScanVideoPage(window.window, window.site, pageUrl, scan);
    // The player kind goes into the task whenever the scan found it, even when the scan then
    // fails.
    if (scan.playerKindFound)
        task.playerKind = scan.playerKind;
    if (scanned != TransferResult::Ok) {
        NetDiagnostic("read flv id error!! exit.\r\n");
        return -1;
    }

    const std::string playInfoUrl = "http://" + window.site.playInfoHost + "/v_play.php?vid=" + scan.videoId;
    const std::string commentUrl =
        scan.playerKind == 1
            ? "http://" + serverAddress + "/newflvplayer/xmldata/" + scan.videoId + "/comment_on.xml?r=1"
            : "http://" + serverAddress + "/flvplayer/xmldata/" + scan.videoId + "/comment_on.xml?a=1";

    std::vector<std::string> segments;
    if (scan.fileUrl.empty()) {
        const std::string tempPath = JoinPath(TempFolder(), "tivokdynamictemp.xml");
        if (FetchPlayInfo(window.window, window.site, tempPath, playInfoUrl) != TransferResult::Ok) {
            NetDiagnostic("get dynamic flv url %s error!! exit.\r\n", playInfoUrl.c_str());
            return -1;
        }
        if (ReadPlayInfo(tempPath, segments) != TransferResult::Ok) {
            NetDiagnostic("read tivok flv real address error!! exit.\r\n");
            return -1;
        }
        NetDiagnostic("realurl: %s\r\n", segments.front().c_str());
    } else {
        segments.push_back(scan.fileUrl);
    }

    // A save name already set on the task wins over the page title.
    if (task.saveName.empty())
        task.saveName = scan.title;
    task.partUrls = std::move(segments);
    task.commentUrl = commentUrl;
    return 0;
}

}  // namespace quorbel
