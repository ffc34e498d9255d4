// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/comment_download.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "net/http_transfer.h"
#include "net/http_transfer_rules.h"
#include "platform/diagnostics.h"
#include "platform/local_file.h"
#include "platform/paths.h"

namespace quorbel {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr size_t kCopyBlock = 2048;

// Copies the body into the file, keeping a byte-order mark but nothing between it and the first "<".
void CopyBody(HttpResponse& response, LocalFile& file) {
    char head[3];
    const size_t got = response.ReadBlock(head, sizeof head);
    if (got == 3 && std::string_view(head, 3) == kUtf8Mark) {
        file.Write(kUtf8Mark);
        char c = 0;
        while (response.ReadBlock(&c, 1) == 1) {
            if (c == '<') {
                file.Write("<");
                break;
            }
        }
    } else {
        file.Write(std::string_view(head, got));
    }
    char block[kCopyBlock];
    while (const size_t n = response.ReadBlock(block, sizeof block))
        file.Write(std::string_view(block, n));
}

}  // namespace

TransferResult DownloadCommentFile(TransferFaultBox& faults, const SiteConfig& site, const std::string& targetPath,
                                   const std::string& commentUrl, WriteLimit disk, int maxMib,
                                   const std::string& unfinishedRecords) {
    if (PathExists(targetPath))
        return TransferResult::AlreadyExists;
    HttpSession session(TransferTimeouts::ForPages(site));
    RetryRule retry(faults, kCommentCaption, commentUrl);
    for (;;) {
        try {
            auto response = session.Open(commentUrl, CachePolicy::Reload);
            if (!response) {
                Diagnostic(DiagnosticKind::kLine, "open url %s error!!\r\n", commentUrl.c_str());
                return TransferResult::Failed;
            }
            RequireSuccessStatus(*response);
            response->Limit(0, static_cast<uint64_t>(maxMib) << 20,
                            "字幕文件过大：超过" + std::to_string(maxMib) + "MiB");
            // A file cut off by a failed transfer, a full disk or a crash would pass for the whole comment file
            // under its final name (a later refresh merges into it, a conversion reads it): it is written under a
            // working name, goes with a failure, and a retry makes it anew. Anything else under the name is not the
            // program's to replace.
            auto file = LocalFile::CreateUnderWorkingName(targetPath, FileMode::Text, unfinishedRecords, disk);
            if (!file) {
                if (errno == EEXIST) {
                    return TransferResult::AlreadyExists;
                }
                Diagnostic(DiagnosticKind::kLine, "open file %s error!!\r\n", targetPath.c_str());
                return TransferResult::CannotCreate;
            }
            CopyBody(*response, *file);
            file->Close();
            return TransferResult::Ok;
        } catch (const TransferError& error) {
            if (!retry.Retry(error)) {
                return TransferResult::Aborted;
            }
        }
    }
}

}  // namespace quorbel
