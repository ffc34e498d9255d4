// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a transfer tells whoever started it. The network owns these two small interfaces: the window's port and the
// session's reporting carry them out, the console of quorbel-get prints, tests record.
#include <cstdint>
#include <string>

namespace quorbel {

// A transfer that broke for good, as the user is told of it.
struct TransferFault {
    std::string text;     // libcurl's text, or the transfer's own ("The requested URL returned error: 404")
    std::string caption;  // the operation's caption
    std::string address;  // what it was fetching
};

// A transfer that broke for good: a box without owner, so that the window stays usable while the transfer's thread
// waits for it to be closed.
class TransferFaultBox {
  public:
    virtual void ShowTransferFault(const TransferFault& fault) = 0;

  protected:
    ~TransferFaultBox() = default;
};

// The bytes as they arrive (behind the speed display) and the progress bar, 0..100.
class TransferProgress {
  public:
    virtual void AddReceivedBytes(uint64_t count) = 0;
    virtual void SetProgress(int percent) = 0;

  protected:
    ~TransferProgress() = default;
};

}  // namespace quorbel
