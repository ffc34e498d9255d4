// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Saving one comment file.
#include <string>

#include "net/site_config.h"
#include "net/transfer_listeners.h"
#include "net/transfer_result.h"
#include "platform/write_limit.h"

namespace quorbel {

// Saves the comment file at the address to the target path in text mode; a UTF-8 byte-order mark stays and what
// follows it up to the first "<" is dropped. AlreadyExists (without any request) when something exists at the
// path; CannotCreate when the file cannot be created; Failed when the address gives no response; Aborted after the
// fourth transfer error (each retry fetches the whole file again). A write error is thrown (std::system_error).
// After Aborted or a write error no file is left at the path. A file longer than maxMib MiB ends the transfer
// (Aborted, told at once, no retry). The file is written as PATH.part, recorded in unfinishedRecords, and has its
// name only once whole.
TransferResult DownloadCommentFile(TransferFaultBox& faults, const SiteConfig& site, const std::string& targetPath,
                                   const std::string& commentUrl, WriteLimit disk = {}, int maxMib = 1024,
                                   const std::string& unfinishedRecords = {});

}  // namespace quorbel
