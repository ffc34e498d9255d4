#include "net/segment_join.h"

#include <cerrno>
#include <optional>
#include <vector>

#include "components/flv_parse.h"
#include "components/video_length.h"
#include "platform/diagnostics.h"
#include "platform/file_error.h"
#include "platform/file_write.h"
#include "platform/reencode_script.h"

namespace quorbel {
namespace {

constexpr size_t kRawCopyBlock = 2048;
constexpr size_t kTargetBuffer = 1 << 20;

void WriteAll(std::FILE* target, const std::string& targetPath, const void* data, size_t size, WriteLimit disk) {
    if (size > 0 && WriteFileBytes(data, size, target, disk) != size) {
        throw FileError::FromErrno(targetPath);
    }
}

void CloseTarget(SegmentFile target, const std::string& targetPath) {
    if (!CloseFile(std::move(target))) {
        throw FileError::FromErrno(targetPath);
    }
}

// One segment that is not FLV: the target becomes the segment itself.
void CopyRaw(TransferProgress& reporting, SegmentFile target, const std::string& targetPath, std::FILE* source,
             WriteLimit disk) {
    // The component has read into the header; the copy starts at the first byte again.
    std::rewind(source);
    char block[kRawCopyBlock];
    for (size_t n; (n = std::fread(block, 1, sizeof block, source)) > 0;) {
        WriteAll(target.get(), targetPath, block, n, disk);
    }
    reporting.SetProgress(80);
    CloseTarget(std::move(target), targetPath);
}

}  // namespace

std::string ReencodedPath(const std::string& targetPath) {
    const size_t dot = targetPath.rfind('.');
    return (dot == std::string::npos ? targetPath + "." : targetPath.substr(0, dot + 1)) + "mpg";
}

bool JoinSegments(TransferProgress& reporting, SegmentFile target, const std::string& targetPath,
                  std::vector<SegmentFile> sources, const std::vector<std::string>& segmentPaths, WriteLimit disk) {
    // Tags are written one by one, most of them a few KB long: through stdio's usual 4 KB buffer each costs
    // several small writes, which more than halves the speed of the join. The buffer outlives the file using it.
    std::vector<char> buffer(kTargetBuffer);
    SegmentFile output = std::move(target);
    std::setvbuf(output.get(), buffer.data(), _IOFBF, buffer.size());
    std::unique_ptr<CFLVParse> parse;
    for (size_t j = 0; j < sources.size(); ++j) {
        try {
            if (j == 0) {
                parse = std::make_unique<CFLVParse>(sources[0].get());
            } else {
                parse->SetNextSourceFile(sources[j].get());
            }
        } catch (const CFLVParseNotFLVFileException&) {
            parse.reset();
            if (sources.size() == 1) {
                CopyRaw(reporting, std::move(output), targetPath, sources[0].get(), disk);
                return MeasureVideoLength(targetPath).measured;
            }
            // The target keeps what was joined before this source; the script makes the real video beside it.
            CloseTarget(std::move(output), targetPath);
            sources.clear();
            if (!WriteAndStartReencodeScript(
                    DefaultReencodeJob(segmentPaths, ReencodedPath(targetPath), ReencodeSources::kMovedIn))) {
                Diagnostic(DiagnosticKind::kLine, "cannot start the re-encoding script\r\n");
            }
            return true;
        }
        if (j == 0) {
            WriteAll(output.get(), targetPath, kFlvFileHeader, sizeof kFlvFileHeader, disk);
            parse->WriteMetaTag(output.get());
            if (std::ferror(output.get())) {
                throw FileError::FromErrno(targetPath);
            }
        }
        uint8_t* data = nullptr;
        for (int length = parse->ReadSingleTag(data); length != -1; length = parse->ReadSingleTag(data)) {
            WriteAll(output.get(), targetPath, data, static_cast<size_t>(length), disk);
            parse->ReleaseData(data);
        }
        sources[j].reset();
    }
    CloseTarget(std::move(output), targetPath);
    return true;
}

}  // namespace quorbel
