#include "net/http_transfer_rules.h"

#include <string>

namespace quorbel {

namespace {

// Cuts UTF-8 text to at most max bytes without splitting a character.
std::string CutUtf8(std::string text, size_t max) {
    if (text.size() <= max)
        return text;
    size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

}  // namespace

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
    faults_.ShowTransferFault(CutUtf8(error.what(), kMaxMessageText), caption_);
    return false;
}

void RequireSuccessStatus(const HttpResponse& response) {
    const long status = response.StatusCode();
    if (status >= 400) {
        throw TransferError("The requested URL returned error: " + std::to_string(status));
    }
}

}  // namespace quorbel
