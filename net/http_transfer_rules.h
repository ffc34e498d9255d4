// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the network operations share besides the transfer itself: the retry rule with its message box, and the rule
// that an error answer is no file.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "net/http_transfer.h"
#include "net/transfer_listeners.h"

namespace quorbel {

// Captions of the retry rule's message box, one per operation.
inline constexpr char kPageScanCaption[] = "解析FLVID时遇到程序错误，您可以多试几次，如果还是失败，请联系作者解决。";
inline constexpr char kPlayInfoCaption[] =
    "读取FLV动态地址时遇到程序错误，您可以多试几次，如果还是失败，请联系作者解决。";
inline constexpr char kCommentCaption[] = "下载字幕中遇到程序错误，您可以多试几次，如果还是失败，请联系作者解决。";
inline constexpr char kSegmentCaption[] = "下载视频中遇到程序错误，您可以多试几次，如果还是失败，请联系作者解决。";

// Longest text of the retry rule's message box, in bytes.
inline constexpr size_t kMaxMessageText = 2047;

// Bounds of the answers that are read line by line (a page, a play-info document).
inline constexpr size_t kMaxAnswerLine = 1 << 20;
inline constexpr uint64_t kMaxLineAnswer = 16 << 20;

// An address is tried at most four times per operation call: after the fourth transfer error the user is told
// (a box without owner window) and the operation returns Aborted. An answer refused for breaking a bound is told at
// once, without a retry.
class RetryRule {
  public:
    RetryRule(TransferFaultBox& faults, std::string caption, std::string address)
        : faults_(faults), caption_(std::move(caption)), address_(std::move(address)) {}

    // True: start over. False: the box has been shown and closed; the operation cleans up and returns Aborted.
    bool Retry(const TransferError& error);

  private:
    TransferFaultBox& faults_;
    std::string caption_;
    std::string address_;
    int retriesLeft_ = 3;
};

// A file download takes only a successful answer: an error page (status 400 and above) saved under the file's name
// would pass for the file. Throws TransferError ("The requested URL returned error: 500"), so that the retry rule
// treats it as a transfer that broke.
void RequireSuccessStatus(const HttpResponse& response);

}  // namespace quorbel
