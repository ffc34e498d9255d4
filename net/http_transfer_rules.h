#pragma once
// What the network operations share besides the transfer itself: the retry rule with its message box and the
// local files they write.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "net/http_transfer.h"
#include "net/transfer_listeners.h"
#include "platform/file_owners.h"
#include "platform/write_limit.h"

namespace quorbel {

// Captions of the retry rule's message box, one per operation.
inline constexpr char kPageScanCaption[] = "解析FLVID时遇到程序错误，您可以多试几次，如果还是失败，请联系作者解决。";
inline constexpr char kPlayInfoCaption[] =
    "读取FLV动态地址时遇到程序错误，您可以多试几次，如果还是失败，请联系作者解决。";
inline constexpr char kCommentCaption[] = "下载字幕中遇到程序错误，您可以多试几次，如果还是失败，请联系作者解决。";
inline constexpr char kSegmentCaption[] = "下载视频中遇到程序错误，您可以多试几次，如果还是失败，请联系作者解决。";

// Longest text of the retry rule's message box, in bytes.
inline constexpr size_t kMaxMessageText = 2047;

// An address is tried at most four times per operation call: after the fourth transfer error the user is told
// (a box without owner window) and the operation returns Aborted.
class RetryRule {
  public:
    RetryRule(TransferFaultBox& faults, std::string caption) : faults_(faults), caption_(std::move(caption)) {}

    // True: start over. False: the box has been shown and closed; the operation cleans up and returns Aborted.
    bool Retry(const TransferError& error);

  private:
    TransferFaultBox& faults_;
    std::string caption_;
    int retriesLeft_ = 3;
};

// A file download takes only a successful answer: an error page (status 400 and above) saved under the file's name
// would pass for the file. Throws TransferError ("The requested URL returned error: 500"), so that the retry rule
// treats it as a transfer that broke.
void RequireSuccessStatus(const HttpResponse& response);

enum class FileMode { Text, Binary };

// A local target file, created or truncated. In text mode every LF written becomes CR LF, as the Windows program
// writes its files, so the saved files are byte for byte the same.
class LocalFile {
  public:
    // nullptr when the file cannot be created, also when its name part is not a plain file name (a name taken
    // from a page must never place a file elsewhere).
    static std::unique_ptr<LocalFile> Create(const std::string& path, FileMode mode, WriteLimit disk = {});
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;

    // Throws std::system_error ("cannot write file X: reason") when the disk refuses, as when it is full.
    void Write(std::string_view bytes);
    // Flushes and closes; throws as Write does.
    void Close();

  private:
    LocalFile(UniqueFile file, std::string path, FileMode mode, WriteLimit disk)
        : file_(std::move(file)), path_(std::move(path)), mode_(mode), disk_(disk) {}

    UniqueFile file_;
    std::string path_;
    FileMode mode_;
    WriteLimit disk_;
};

}  // namespace quorbel
