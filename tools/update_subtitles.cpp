// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/update_subtitles.h"

#include <cstdio>
#include <ctime>
#include <optional>
#include <system_error>

#include "app/conversion_settings.h"
#include "app/layout_options_file.h"
#include "app/session_task_file.h"
#include "app/video_page.h"
#include "components/xml_combine.h"
#include "convert/comment_list_conversion.h"
#include "convert/comment_record.h"
#include "net/comment_download.h"
#include "platform/collision_rename.h"
#include "platform/diagnostics.h"
#include "platform/paths.h"
#include "platform/save_folder.h"
#include "platform/work_folder.h"
#include "settings/download_options.h"
#include "text/c_numbers.h"
#include "text/encoding.h"

namespace quorbel {
namespace {

// Each new name can fail like the one before (an unwritable TEMP folder), so the renaming ends somewhere.
constexpr int kDownloadAttempts = 3;

// Reads the selected row, then checks it again under the task-list lock, since the list may have
// shrunk. It returns a copy, so no lock is held afterwards.
std::optional<TaskRecord> SelectedFinishedTask(Session& session) {
    const int row = session.window.SelectedFinishedRow();
    if (row < 0) {
        return std::nullopt;
    }
    return session.tasks.WithLock([row](TaskListsData& lists) -> std::optional<TaskRecord> {
        if (static_cast<size_t>(row) >= lists.finishedTasks.size()) {
            return std::nullopt;
        }
        return lists.finishedTasks[row];
    });
}

// The download into the TEMP folder under N_new.xml, renamed as the comment download renames; the path saved to,
// or none after a failure or when the attempts ran out.
std::optional<std::string> DownloadNewComments(Session& session, const UpdateSteps& steps, const std::string& saveName,
                                               const std::string& commentUrl) {
    const std::string tempFolder = WorkFolder();
    // A candidate name counts as taken when its _new.xml file already exists in the TEMP folder.
    const NameTaken taken = [&](const std::string& name) {
        return PathExists(JoinPath(tempFolder, name + "_new.xml"));
    };
    std::string name = saveName;
    // With kDownloadAttempts at 3, at most three downloads are tried. Each later one runs under a
    // name renamed after the previous attempt's CannotCreate or AlreadyExists.
    for (int attempt = 0; attempt < kDownloadAttempts; ++attempt) {
        const std::string path = JoinPath(tempFolder, name + "_new.xml");
        TransferResult result = TransferResult::Failed;
        try {
            result = steps.download(session, path, commentUrl);
        } catch (const std::system_error& error) {
            // A full disk while saving: the download failed like any other.
            Diagnostic(DiagnosticKind::kLine, "%s\n", error.what());
            // A system_error ends the update at once instead of trying another name.
            return std::nullopt;
        }
        switch (result) {
            case TransferResult::Ok:
                return path;
            case TransferResult::CannotCreate:
                // The retry name comes from RenamedAfterCollision, with the current time and the
                // taken test.
                name = RenamedAfterCollision(name, NameProblem::kCannotCreate, std::time(nullptr), taken);
                break;
            case TransferResult::AlreadyExists:
                name = RenamedAfterCollision(name, NameProblem::kExists, std::time(nullptr), taken);
                break;
            // Aborted and Failed are not retried under another name.
            case TransferResult::Aborted:
            case TransferResult::Failed:
                return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

UpdateSteps RealUpdateSteps() {
    return {ResolveVideoPage, [](Session& session, const std::string& path, const std::string& url) {
                return DownloadCommentFile(session.reporting, session.site, path, url, session.disk,
                                           session.options.Download().maxCommentMib);
            }};
}

int UpdateSubtitles(Session& session) {
    return UpdateSubtitles(session, RealUpdateSteps());
}

NewestSubtitles NewestSubtitleFile(const std::string& saveFolder, const std::string& saveName) {
    NewestSubtitles newest{JoinPath(saveFolder, saveName + ".xml.ssa"), 0};
    // Scans upward from 1 until a number has neither file; a number with only one of the two does
    // not end the scan. With N.[1], N.[1].ssa and N.[2] only, the result is N.[1].ssa, version 1.
    for (long long k = 1;; ++k) {
        const std::string version = JoinPath(saveFolder, saveName + ".[" + FormatInt(k) + "]");
        const bool comments = PathExists(version);
        const bool subtitles = PathExists(version + ".ssa");
        if (!comments && !subtitles) {
            return newest;
        }
        if (comments && subtitles) {
            newest = {version + ".ssa", k};
        }
    }
}

VersionPaths FindVersionPaths(const std::string& saveFolder, const std::string& saveName) {
    VersionPaths paths{JoinPath(saveFolder, saveName + ".xml"), {}};
    // With N.[1] and N.[2].ssa present and nothing at 3, newest is N.[1] and target is N.[3].
    // Newest stays N.xml when no version exists.
    for (long long k = 1;; ++k) {
        std::string version = JoinPath(saveFolder, saveName + ".[" + FormatInt(k) + "]");
        if (PathExists(version)) {
            paths.newest = std::move(version);
        } else if (!PathExists(version + ".ssa")) {
            paths.target = std::move(version);
            return paths;
        }
        // A subtitle file without its version is not one this program wrote: the number is passed over, so that the
        // conversion does not replace it.
    }
}

int UpdateSubtitles(Session& session, const UpdateSteps& steps) {
    const std::optional<TaskRecord> finished = SelectedFinishedTask(session);
    if (!finished) {
        return 0;
    }
    // The page is resolved only for the current comment address; a failure shows as a failed download.
    TaskRecord current;
    // The Outcome is ignored. What resolve leaves in current, its comment address and the player
    // kind used for the conversion below, is all that is read from it.
    static_cast<void>(
        steps.resolve(finished->pageUrl, session.settings.Get().serverAddress, StepContextOf(session), current));

    // Both paths are found before downloading, so the new version is numbered from the files
    // present at that moment.
    const VersionPaths paths = FindVersionPaths(ResolveSaveFolder(finished->saveFolder), finished->saveName);
    const std::optional<std::string> downloaded =
        DownloadNewComments(session, steps, finished->saveName, current.commentUrl);
    if (!downloaded) {
        session.window.ShowMessage("下载新的字幕文件失败！", "更新失败", MessageButtons::Ok, MessageOwner::MainWindow);
        return -1;
    }

    {
        CXmlCombine combine;
        // The combiner takes UTF-16 paths, so each UTF-8 path is widened first.
        combine.OpenSourceXml(Utf8ToUtf16(paths.newest));
        combine.OpenAddXml(Utf8ToUtf16(*downloaded));
        combine.Merge();
        // The block ends the combiner's life before the target file is loaded again below.
        combine.WriteToFile(Utf8ToUtf16(paths.target), session.disk);
    }
    session.reporting.AppendLog("新的字幕文件已保存至" + paths.target + "\r\n");

    const AppSettings settings = session.settings.Get();
    CommentList comments;
    CommentFileStatus status;
    // The merged version is read back from disk rather than taken from the combiner.
    LoadCommentsInTimeOrder(paths.target, comments, settings.displayTime, status);
    ConversionOptions options = ConversionOptionsFrom(settings, current.playerKind);
    options.disk = session.disk;
    options.refuseLinks = true;
    options.layout = LayoutOptionsOf(session.options);
    // The conversion writes beside the target as N.[k].ssa, which NewestSubtitleFile then finds
    // because N.[k] exists too.
    const bool converted = ConvertCommentList(comments, paths.target, options).Ok();
    if (converted) {
        session.reporting.AppendLog("新字幕已转换为" + paths.target + ".ssa，播放（带弹幕）将播放它\r\n");
        session.window.ShowMessage("转换新字幕成功", "成功", MessageButtons::Ok, MessageOwner::MainWindow);
    } else {
        session.window.ShowMessage("转换新字幕错误", "错误", MessageButtons::Ok, MessageOwner::MainWindow);
    }
    // The task lists are committed whether or not the conversion worked, and the return stays 0;
    // only a failed download gives -1.
    CommitTaskLists(session);
    return 0;
}

}  // namespace quorbel
