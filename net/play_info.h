// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The play-info document of the video host: which segments make up a video, in play order.
#include <string>
#include <vector>

#include "net/site_config.h"
#include "net/transfer_listeners.h"
#include "net/transfer_result.h"

namespace quorbel {

// Stores the document at the address in the temporary file (always reloaded; text mode, so each line ends CR CR LF
// in the file). Ok; Failed when the address gives no response or the file cannot be created; Aborted after the
// fourth transfer error, while opening or reading (each retry fetches the whole document again; after Aborted no
// file is left at the path).
TransferResult FetchPlayInfo(TransferFaultBox& faults, const SiteConfig& site, const std::string& tempPath,
                             const std::string& playInfoUrl);

// The CDATA addresses inside url inside durl inside video, in document order. Ok when at least one was found (also
// when the document breaks off after it); Failed otherwise, and for a document with a document type declaration.
TransferResult ReadPlayInfo(const std::string& tempPath, std::vector<std::string>& segmentUrls);

}  // namespace quorbel
