// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/join_videos.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "app/conversion_settings.h"
#include "app/layout_options_file.h"
#include "components/flv_join.h"
#include "components/video_length.h"
#include "convert/comment_list_conversion.h"
#include "convert/comment_record.h"
#include "platform/diagnostics.h"
#include "platform/file_error.h"
#include "platform/file_owners.h"
#include "platform/output_file.h"
#include "platform/reencode_script.h"

namespace quorbel {
namespace {

struct Source {
    std::string path;
    std::string commentPath;
    UniqueFile file;
    bool accepted = false;
    int32_t flvStartMs = 0;          // where the FLV reader placed the source
    std::optional<double> lengthMs;  // measured with libavformat
    std::string measureError;
    CommentList comments;
};

// Whether both paths name one existing file (the same name, a link, another spelling of the folder).
bool IsSameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

void ShowJoinMessage(Session& session, const std::string& text) {
    session.window.ShowMessage(text, "", MessageButtons::Ok, MessageOwner::NoOwner);
}

}  // namespace

std::string CommentFileOfVideo(const std::string& videoPath) {
    const size_t dot = videoPath.rfind('.');
    return dot == std::string::npos ? std::string("xml") : videoPath.substr(0, dot + 1) + "xml";
}

int JoinVideos(std::unique_ptr<JoinRequest> request) {
    Session& session = request->session;
    std::vector<Source> sources(request->videoPaths.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        sources[i].path = request->videoPaths[i];
        sources[i].commentPath = CommentFileOfVideo(sources[i].path);
    }
    request.reset();

    std::error_code folderError;
    const std::string currentFolder = std::filesystem::current_path(folderError).string();
    const std::optional<std::string> chosen =
        session.window.ChooseFileToSave({currentFolder, "FLV Files (*.flv)|*.flv|All Files (*.*)|*.*||"});
    if (!chosen) {
        return 0;
    }
    const std::string outputBase = *chosen;
    const std::string videoPath = outputBase + ".mpg";
    // Creating the joined video truncates it first: a source under that name would be destroyed before it is read.
    for (const Source& source : sources) {
        if (IsSameFile(source.path, videoPath) || IsSameFile(source.path, outputBase)) {
            ShowJoinMessage(session,
                            "输出文件 " + outputBase + " 与要连接的视频 " + source.path + " 冲突，请另选一个文件名。");
            return -1;
        }
    }

    for (Source& source : sources) {
        source.file = OpenFile(source.path, "rb");
        if (!source.file) {
            ShowJoinMessage(session, "无法打开视频文件 " + source.path + "：" + std::strerror(errno));
            return -1;
        }
    }
    // What was joined before a failure or a crash would pass for the joined video: it is written under a working
    // name that only a join that ended gives up for the chosen one. A link the user chose is the user's own and is
    // written through.
    struct stat chosenEntry {};
    const bool chosenLink = ::lstat(videoPath.c_str(), &chosenEntry) == 0 && S_ISLNK(chosenEntry.st_mode);
    OutputFile output = chosenLink ? OutputFile::CreateNamedByUser(videoPath, session.disk)
                                   : OutputFile::CreateUnderWorkingName(videoPath, Creation::kReplace,
                                                                        session.unfinishedRecords, session.disk);
    if (!output) {
        ShowJoinMessage(session, "无法创建文件 " + videoPath + "：" + std::strerror(errno));
        return -1;
    }

    bool allFlv = true;
    std::string writeFailure;
    {
        FlvJoiner joiner(output);
        for (Source& source : sources) {
            const Outcome appended = joiner.Append(source.file.get());
            if (appended.Kind() == OutcomeKind::CannotWrite) {
                writeFailure = appended.Message();
                break;
            }
            source.accepted = appended.Ok();
            if (source.accepted) {
                source.flvStartMs = joiner.SourceStartMs();
            }
            source.file.reset();

            if (!source.accepted) {
                const VideoLength length = MeasureVideoLength(source.path);
                if (!length.measured) {
                    Diagnostic(DiagnosticKind::kFault, "%s\n", length.error.c_str());
                    return -1;
                }
                source.lengthMs = length.milliseconds;
                allFlv = false;
            }
            LoadComments(source.commentPath, source.comments, session.settings.Get().displayTime);
        }
    }
    if (writeFailure.empty() && !output.Commit()) {
        writeFailure = std::strerror(errno);
    }
    if (!writeFailure.empty()) {
        output.Discard();
        ShowJoinMessage(session, "写入文件 " + videoPath + " 失败：" + writeFailure);
        return -1;
    }

    // Each source starts where the ones before it end. With only FLV sources the reader knows where; once a source
    // had to be re-encoded the joined video is the concatenation of all sources, so the FLV ones are measured too.
    if (!allFlv) {
        for (Source& source : sources) {
            if (source.lengthMs) {
                continue;
            }
            const VideoLength length = MeasureVideoLength(source.path);
            if (!length.measured) {
                Diagnostic(DiagnosticKind::kFault, "%s\n", length.error.c_str());
                return -1;
            }
            source.lengthMs = length.milliseconds;
        }
    }
    CommentList merged;
    double measuredTotalMs = 0.0;
    for (Source& source : sources) {
        double offsetMs = source.flvStartMs;
        if (!allFlv) {
            offsetMs = measuredTotalMs;
            measuredTotalMs += *source.lengthMs;
        }
        for (CommentRecord& comment : source.comments) {
            comment.playTime += offsetMs / 1000.0;
            merged.push_back(std::move(comment));
        }
    }

    if (!allFlv) {
        std::vector<std::string> paths;
        for (const Source& source : sources) {
            paths.push_back(source.path);
        }
        try {
            if (!WriteAndStartReencodeScript(DefaultReencodeJob(std::move(paths), videoPath))) {
                Diagnostic(DiagnosticKind::kLine, "cannot start the re-encoding script\n");
            }
        } catch (const FileError& error) {
            ShowJoinMessage(session, error.what());
            return -1;
        }
    }

    SortCommentsByTime(merged);
    const AppSettings settings = session.settings.Get();
    ConversionOptions options = ConversionOptionsFrom(settings, settings.newFormat);
    options.disk = session.disk;
    options.layout = LayoutOptionsOf(session.options);
    if (!ConvertCommentList(merged, outputBase, options)) {
        ShowJoinMessage(session, "转换字幕文件错误.\r\n");
    } else {
        // Both files the join made are named: the video first, which the re-encoding may still be writing.
        const std::string video = allFlv ? "连接好的视频已保存至" + videoPath + "\r\n"
                                         : "连接好的视频正在重新编码，完成后保存至" + videoPath + "\r\n";
        ShowJoinMessage(session, video + "转换好的字幕文件已保存至" + outputBase + ".ssa\r\n");
    }
    return 0;
}

}  // namespace quorbel
