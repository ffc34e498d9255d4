// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/video_download.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>

#include "app/save_under_task_name.h"
#include "net/browser_cache.h"
#include "net/http_transfer.h"
#include "net/http_transfer_rules.h"
#include "net/segment_fetch.h"
#include "net/segment_join.h"
#include "platform/diagnostics.h"
#include "platform/file_error.h"
#include "platform/file_write.h"
#include "platform/local_file.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/work_folder.h"
#include "settings/download_options.h"
#include "tasks/task_names.h"

namespace quorbel {
namespace {

constexpr size_t kNetworkBlock = 1024;
constexpr size_t kCacheCopyBlock = 64 * 1024;

// Copies the cached body over the segment file and opens it as a source; nothing when the cached copy cannot be
// read whole (the segment is then fetched from the network). A segment file that cannot be written is a FileError.
SegmentFile CopyFromCache(const CachedBody& cached, const std::string& segmentPath, Reporting& reporting,
                          WriteLimit disk) {
    SegmentFile entry = OpenFile(cached.entryPath, "rbe");
    if (!entry) {
        return nullptr;
    }
    SegmentFile segment = OpenSegmentFile(segmentPath, "w+be");
    std::vector<char> block(kCacheCopyBlock);
    for (uint64_t left = cached.size; left > 0;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
        const size_t got = std::fread(block.data(), 1, want, entry.get());
        if (got == 0) {
            return nullptr;
        }
        if (WriteFileBytes(block.data(), got, segment.get(), disk) != got) {
            throw FileError::FromErrno(segmentPath);
        }
        left -= got;
    }
    if (std::fflush(segment.get()) != 0) {
        throw FileError::FromErrno(segmentPath);
    }
    std::rewind(segment.get());
    reporting.AddReceivedBytes(cached.size);
    return segment;
}

int ProgressAt(int start, int end, uint64_t received, uint64_t length) {
    // A body longer than announced must not push the bar into the next segment's range.
    received = std::min(received, length);
    return start + static_cast<int>(static_cast<uint64_t>(end - start) * received / length);
}

// The segment from the browser's cache, logged; nothing when it is not cached or cannot be read whole.
SegmentFile FromCache(const std::optional<CachedBody>& cached, const std::string& url, const std::string& segmentPath,
                      Reporting& reporting, WriteLimit disk) {
    SegmentFile segment = cached ? CopyFromCache(*cached, segmentPath, reporting, disk) : nullptr;
    if (segment) {
        reporting.AppendLog("从浏览器缓存中读取 " + url + "\r\n");
    }
    return segment;
}

// What the download returns when fetching ended so; none when it is done. A file that cannot be written fails the
// task with a box, through the runner.
std::optional<TransferResult> FailureOf(const Outcome& fetched) {
    switch (fetched.Kind()) {
        case OutcomeKind::Ok:
            return std::nullopt;
        case OutcomeKind::CannotWrite:
            throw FileError::FromMessage(fetched.Message());
        case OutcomeKind::Reported:
        case OutcomeKind::Cancelled:
            return TransferResult::Aborted;
        default:
            return TransferResult::Failed;
    }
}

Outcome VideoFailed(Reporting& reporting, OutcomeKind kind) {
    reporting.AppendLog("下载FLV视频失败.\r\n");
    return {kind, "下载FLV视频失败."};
}

}  // namespace

TransferResult DownloadVideo(const StepContext& context, const std::string& targetPath, int useBrowserCache,
                             const std::vector<std::string>& segmentUrls) {
    if (PathExists(targetPath)) {
        return TransferResult::AlreadyExists;
    }
    // A video that a failed segment, a full disk or a crash cut off, or an empty one, would pass for the whole video
    // under its final name: it is written as NAME.flv.part, and only a join that ended (or handed over to the
    // re-encoding script) commits it under its name.
    OutputFile target;
    if (IsPlainFileName(NamePart(targetPath))) {
        target =
            OutputFile::CreateUnderWorkingName(targetPath, Creation::kNew, context.unfinishedRecords, context.disk);
        if (!target && errno == EEXIST) {
            return TransferResult::AlreadyExists;
        }
    }
    if (!target) {
        Diagnostic(DiagnosticKind::kLine, "open file %s error!!\r\n", targetPath.c_str());
        return TransferResult::CannotCreate;
    }
    context.partialFiles.Add(targetPath);
    const int count = static_cast<int>(segmentUrls.size());
    if (count == 0) {
        return TransferResult::Failed;
    }
    Reporting& reporting = context.reporting;
    const SegmentFetchContext fetching{reporting, reporting, context.site, context.disk};
    // One scan of the cache serves every segment.
    std::vector<std::optional<CachedBody>> cached(segmentUrls.size());
    if (useBrowserCache != 0) {
        cached = FindInBrowserCache(segmentUrls, context.site.browserCacheRoot);
    }

    const std::string base = JoinPath(WorkFolder(), "tivokflvtmp");
    std::vector<std::string> segmentPaths;
    for (int i = 0; i < count; ++i) {
        segmentPaths.push_back(base + std::to_string(i) + ".flv");
        context.partialFiles.Add(segmentPaths.back());
    }
    // With one connection the segment files stay in TEMP as they always did. With more they go once joined, and
    // an earlier download's files must go first: the join tells by their first bytes whether it may remove them.
    const int connections = context.download.connections;
    if (connections > 1) {
        for (const std::string& path : segmentPaths) {
            std::remove(path.c_str());
        }
    }
    // Each segment is joined as soon as it and the ones before it are complete, while the rest still arrive.
    // Over several connections the segments' bytes are written straight to their place in the video.
    SegmentJoin join(reporting, std::move(target), segmentPaths, connections > 1,
                     connections > 1 ? std::optional<WriteLimit>(context.disk) : std::nullopt);
    // With one connection the segments come one after another, each with its own stretch of the bar. With more, a
    // video of one segment too can come over several, in parts.
    if (connections > 1) {
        std::vector<PendingSegment> pending;
        for (int i = 0; i < count; ++i) {
            if (FromCache(cached[i], segmentUrls[i], segmentPaths[i], reporting, context.disk)) {
                join.Placement()->KeepInFile(static_cast<size_t>(i));
                join.Complete(static_cast<size_t>(i));
            } else {
                pending.push_back({static_cast<size_t>(i), segmentUrls[i], segmentPaths[i], 0, 0});
            }
        }
        // Each pending segment gets an equal share of the bar.
        for (size_t k = 0; k < pending.size(); ++k) {
            pending[k].progressStart = static_cast<int>(k * 100 / pending.size());
            pending[k].progressEnd = static_cast<int>((k + 1) * 100 / pending.size());
        }
        const SegmentsWatch watch{[&join](size_t index) { join.Complete(index); }, [&join] { return join.Failed(); },
                                  join.Placement()};
        const Outcome fetched = FetchSegmentsInParallel(fetching, pending, connections, &watch);
        if (!join.Failed()) {
            if (const auto failure = FailureOf(fetched)) {
                return *failure;
            }
            reporting.SetProgress(100);
        }
    } else {
        for (int i = 0; i < count && !join.Failed(); ++i) {
            const int start = i * 100 / count;
            const int end = start + 100 / count;
            SegmentFile segment = FromCache(cached[i], segmentUrls[i], segmentPaths[i], reporting, context.disk);
            if (!segment) {
                const SegmentReport report{[&reporting, start] { reporting.SetProgress(start); },
                                           [&reporting, start, end](uint64_t have, uint64_t length) {
                                               if (length > 0) {
                                                   reporting.SetProgress(ProgressAt(start, end, have, length));
                                               }
                                           }};
                if (const auto failure =
                        FailureOf(FetchSegment(fetching, segmentUrls[i], segmentPaths[i], report, segment))) {
                    return *failure;
                }
            }
            segment.reset();
            join.Complete(static_cast<size_t>(i));
            reporting.SetProgress(end);
        }
    }
    const Outcome joined = join.Finish();
    if (joined.Kind() == OutcomeKind::CannotWrite) {
        throw FileError::FromMessage(joined.Message());
    }
    if (!joined) {
        Diagnostic(DiagnosticKind::kLine, "%s is no video\r\n", segmentUrls.front().c_str());
        return TransferResult::Failed;
    }
    return TransferResult::Ok;
}

Outcome VideoDownloadStep(const StepContext& context, TaskRun& run) {
    TaskRecord& task = run.task;
    Reporting& reporting = context.reporting;
    reporting.AppendLog("正在下载FLV...\r\n");
    reporting.SetStatusText("正在下载FLV...时间可能会很长，请等待");
    reporting.SetProgress(0);
    if (task.partUrls.empty()) {
        return VideoFailed(reporting, OutcomeKind::BadData);
    }
    const std::string extension = VideoFileExtension(task);
    // The save name comes from a page title: it must stay one file name inside the save folder. The log names the
    // new file ".flv" whatever the extension.
    // The remux into another container makes NAME.EXT (through NAME.EXT.part) beside it: a file of either name that
    // this task did not write stays.
    std::vector<std::string> companions;
    const VideoContainer container = context.download.container;
    if (container != VideoContainer::Flv && extension != ContainerName(container)) {
        companions = {ContainerName(container), std::string(ContainerName(container)) + ".part"};
    }
    const SavedUnderName saved = SaveUnderTaskName(
        reporting, task, extension, "flv", companions,
        [&](const std::string& path) {
            return DownloadVideo(context, path, context.settings.useBrowserCache, task.partUrls);
        },
        [](const std::string& path) { Diagnostic(DiagnosticKind::kLine, "open file %s error!!\r\n", path.c_str()); });
    switch (saved.result) {
        case TransferResult::Ok:
            reporting.AppendLog("FLV文件已保存至" + saved.path + "\r\n");
            run.videoFile = saved.path;
            return Outcome::Success();
        case TransferResult::Aborted:
            reporting.AppendLog("连接FLV服务器失败.\r\n");
            return VideoFailed(reporting, OutcomeKind::Reported);
        case TransferResult::CannotCreate:
        case TransferResult::AlreadyExists:
            return VideoFailed(reporting, OutcomeKind::CannotWrite);
        default:
            return VideoFailed(reporting, OutcomeKind::Failed);
    }
}

}  // namespace quorbel
