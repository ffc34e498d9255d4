// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace quorbel {

// Result of the network operations.
enum class TransferResult {
    Ok,             // done
    AlreadyExists,  // the target file exists; nothing fetched or written
    CannotCreate,   // the target file cannot be created
    Aborted,        // a transfer error with no retries left; the retry message box has been shown
    Failed,         // any other failure
};

}  // namespace quorbel
