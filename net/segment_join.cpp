// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/segment_join.h"

#include <cerrno>
#include <optional>
#include <vector>

#include "components/flv_join.h"
#include "components/flv_parse.h"
#include "components/video_length.h"
#include "platform/diagnostics.h"
#include "platform/file_error.h"
#include "platform/reencode_script.h"

namespace quorbel {
namespace {

constexpr size_t kRawCopyBlock = 2048;
constexpr size_t kTargetBuffer = 1 << 20;

void CommitTarget(OutputFile& target) {
    if (!target.Commit()) {
        throw FileError::FromErrno(target.Path());
    }
}

// One segment that is not FLV: the target becomes the segment itself.
void CopyRaw(TransferProgress& reporting, OutputFile& target, std::FILE* source) {
    // The component has read into the header; the copy starts at the first byte again.
    std::rewind(source);
    char block[kRawCopyBlock];
    for (size_t n; (n = std::fread(block, 1, sizeof block, source)) > 0;) {
        if (!target.Write(block, n)) {
            throw FileError::FromErrno(target.Path());
        }
    }
    reporting.SetProgress(80);
    CommitTarget(target);
}

// Opens a segment file for reading; throws FileError when it cannot.
SegmentFile OpenSource(const std::string& path) {
    SegmentFile file = OpenFile(path, "rbe");
    if (!file) {
        throw FileError::FromErrno(path);
    }
    return file;
}

// Every segment is FLV that is whole, or a video libavformat opens; false (with a line saying which) otherwise.
bool SegmentsArePlayable(const std::vector<std::string>& segmentPaths) {
    for (const std::string& path : segmentPaths) {
        FlvCheck check = FlvCheck::NotFlv;
        {
            const SegmentFile file = OpenSource(path);
            check = CheckFlvTags(file.get());
        }
        if (check == FlvCheck::Broken || (check == FlvCheck::NotFlv && !MeasureVideoLength(path).measured)) {
            Diagnostic(DiagnosticKind::kLine, "%s is no whole video\r\n", path.c_str());
            return false;
        }
    }
    return true;
}

// JoinSegments but for the files' failures, which it throws as FileError.
bool JoinOrThrow(TransferProgress& reporting, OutputFile target, const std::vector<std::string>& segmentPaths) {
    if (!SegmentsArePlayable(segmentPaths)) {
        return false;
    }
    // Tags are written one by one, most of them a few KB long: through stdio's usual 4 KB buffer each costs
    // several small writes, which more than halves the speed of the join. The buffer outlives the file using it.
    std::vector<char> buffer(kTargetBuffer);
    OutputFile output = std::move(target);
    std::setvbuf(output.Stream(), buffer.data(), _IOFBF, buffer.size());
    FlvJoiner joiner(output);
    for (size_t j = 0; j < segmentPaths.size(); ++j) {
        // The joiner reads the source only until the next one is appended; the file is closed when its tags are out.
        SegmentFile source = OpenSource(segmentPaths[j]);
        const Outcome appended = joiner.Append(source.get());
        if (appended.Kind() == OutcomeKind::CannotWrite) {
            throw FileError(output.Path(), appended.Message());
        }
        if (!appended) {
            if (segmentPaths.size() == 1) {
                // Measured as a video before the join began; the copy is the same bytes.
                CopyRaw(reporting, output, source.get());
                return true;
            }
            // The target keeps what was joined before this source; the script makes the real video beside it.
            CommitTarget(output);
            source.reset();
            if (!WriteAndStartReencodeScript(
                    DefaultReencodeJob(segmentPaths, ReencodedPath(output.Path()), ReencodeSources::kMovedIn))) {
                Diagnostic(DiagnosticKind::kLine, "cannot start the re-encoding script\r\n");
            }
            return true;
        }
    }
    CommitTarget(output);
    return true;
}

}  // namespace

std::string ReencodedPath(const std::string& targetPath) {
    const size_t dot = targetPath.rfind('.');
    return (dot == std::string::npos ? targetPath + "." : targetPath.substr(0, dot + 1)) + "mpg";
}

Outcome JoinSegments(TransferProgress& reporting, OutputFile target, const std::vector<std::string>& segmentPaths) {
    try {
        if (!JoinOrThrow(reporting, std::move(target), segmentPaths)) {
            return {OutcomeKind::BadData, "a segment is no whole video"};
        }
        return {};
    } catch (const FileError& error) {
        return {OutcomeKind::CannotWrite, error.what()};
    }
}

}  // namespace quorbel
