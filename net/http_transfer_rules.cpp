// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/http_transfer_rules.h"

#include <string>

#include "text/encoding.h"

namespace quorbel {

bool RetryRule::Retry(const TransferError& error) {
    // The user asked for it: nothing to retry and nothing to tell.
    if (dynamic_cast<const TransferCancelled*>(&error) != nullptr) {
        return false;
    }
    // An answer that broke a bound would break it again.
    const bool again = dynamic_cast<const TransferRefused*>(&error) == nullptr;
    if (again && retriesLeft_ > 0) {
        --retriesLeft_;
        return true;
    }
    faults_.ShowTransferFault({CutUtf8(error.what(), kMaxMessageText), caption_, address_});
    return false;
}

void RequireSuccessStatus(const HttpResponse& response) {
    const long status = response.StatusCode();
    if (status >= 400) {
        throw TransferError("The requested URL returned error: " + std::to_string(status));
    }
}

}  // namespace quorbel
