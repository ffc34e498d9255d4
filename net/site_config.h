// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the network operations go and how long they wait. Tests point these at servers on ephemeral ports and
// shorten the timeouts so that a stall costs a fraction of a second.
#include <string>

#include "build_config.h"

namespace quorbel {

struct SiteConfig {
    std::string playInfoHost = QUORBEL_PLAY_INFO_HOST;  // host[:port] of the play-info service
    long connectTimeoutMs = 30000;
    long stallTimeoutMs = 60000;          // nothing received for this long is a transfer error
    long segmentStallTimeoutMs = 600000;  // the same for video segments
    long slowWindowMs = 60000;            // less than 1 KiB received in this long: stalled, whatever the kind
    std::string browserCacheRoot;         // Firefox profiles folder; empty: ~/.cache/mozilla/firefox
};

}  // namespace quorbel
