// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading a video page: its title, part name, player element and the video it names.
#include <functional>
#include <string>

#include "net/site_config.h"
#include "net/transfer_listeners.h"
#include "net/transfer_result.h"

namespace quorbel {

struct VideoPageScan {
    std::string videoId;
    std::string title;             // with " - " and the part name when the page is one part of a series
    std::string fileUrl;           // the video file named in the player's parameters; empty when none
    int playerKind = 0;            // 0 old player, 1 any other
    bool playerKindFound = false;  // the scan got as far as the player element's parameters
    long status = 0;               // the page's HTTP status; 0 when none came
};

// Opens the page (cache allowed) and reads it line by line, each line decoded to UTF-8 from GBK or from the charset
// of the response. Ok with every result found; Failed when the page ends early, names no video, or cannot be
// opened; Aborted after the fourth transfer error, while opening or reading (each retry reads the page from its
// start).
TransferResult ScanVideoPage(TransferFaultBox& faults, const SiteConfig& site, const std::string& pageUrl,
                             VideoPageScan& result);

// Gives the next line of a page as the server sent it, without its line end; false at the end of the page.
using PageLineSource = std::function<bool(std::string& rawLine)>;

// The scan of ScanVideoPage over lines already received: each decoded to UTF-8 from the charset (GBK when empty).
// Ok with every result found; Failed when the lines end early or the player names no video.
TransferResult ScanPageLines(const PageLineSource& nextRawLine, const std::string& charset, const std::string& pageUrl,
                             VideoPageScan& result);

}  // namespace quorbel
