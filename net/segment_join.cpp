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

}  // namespace

std::string ReencodedPath(const std::string& targetPath) {
    const size_t dot = targetPath.rfind('.');
    return (dot == std::string::npos ? targetPath + "." : targetPath.substr(0, dot + 1)) + "mpg";
}

bool JoinSegments(TransferProgress& reporting, SegmentFile target, const std::string& targetPath,
                  const std::vector<std::string>& segmentPaths, WriteLimit disk) {
    if (!SegmentsArePlayable(segmentPaths)) {
        return false;
    }
    // Tags are written one by one, most of them a few KB long: through stdio's usual 4 KB buffer each costs
    // several small writes, which more than halves the speed of the join. The buffer outlives the file using it.
    std::vector<char> buffer(kTargetBuffer);
    SegmentFile output = std::move(target);
    std::setvbuf(output.get(), buffer.data(), _IOFBF, buffer.size());
    std::unique_ptr<CFLVParse> parse;
    for (size_t j = 0; j < segmentPaths.size(); ++j) {
        // The parser reads the source only until the next one is set; the file is closed when its tags are out.
        SegmentFile source = OpenSource(segmentPaths[j]);
        try {
            if (j == 0) {
                parse = std::make_unique<CFLVParse>(source.get());
            } else {
                parse->SetNextSourceFile(source.get());
            }
        } catch (const CFLVParseNotFLVFileException&) {
            parse.reset();
            if (segmentPaths.size() == 1) {
                // Measured as a video before the join began; the copy is the same bytes.
                CopyRaw(reporting, std::move(output), targetPath, source.get(), disk);
                return true;
            }
            // The target keeps what was joined before this source; the script makes the real video beside it.
            CloseTarget(std::move(output), targetPath);
            source.reset();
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
    }
    CloseTarget(std::move(output), targetPath);
    return true;
}

}  // namespace quorbel
