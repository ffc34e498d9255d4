// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the demo site serves: video pages in GBK with both player kinds, a page that names its file, a multi-part
// video with an option list, the play-info documents, the comment files and the FLV segments, and an index page.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "demo/background_video.h"
#include "demo/http_server.h"

namespace quorbel::demo {

struct DemoPage {
    std::string path;   // "/v/av1001/"
    std::string title;  // the title the page scan gives (with the part name for a part)
    std::string videoId;
    int playerKind = 1;      // 0 old player, 1 new player
    bool namesFile = false;  // the player names its one file; no play-info request
    int segmentCount = 0;
};

// Every video page of the site, the sample page first.
const std::vector<DemoPage>& DemoPages();

// Serves the site on the server; `segments` are whole FLV files, used in turn for the videos' segments, and for the
// sample page's too unless `sampleSegments` (the clip of SampleClipSegments) are given.
struct SiteOptions {
    bool ranges = true;         // segments answer Range requests; false: a server that always sends the whole body
    uint64_t largePageMib = 0;  // when set, kLargePagePath is a page of four synthetic segments of this size in all
};
void InstallDemoSite(HttpServer& server, std::vector<std::string> segments,
                     std::vector<std::string> sampleSegments = {}, SiteOptions options = {});

// The same with files that may still be in the making (`clip` may be null): the pages answer at once, while a
// video's play-info answer and its segments wait for its files, at most kVideoWait, then answer 503 with a
// Retry-After. The wait stays below a client's usual minute without a byte.
inline constexpr std::chrono::seconds kVideoWait{45};
void InstallDemoSite(HttpServer& server, std::shared_ptr<const PendingSegments> segments,
                     std::shared_ptr<const PendingSegments> clip, SiteOptions options = {});

// The page of SiteOptions::largePageMib, for measuring large downloads, and a page whose player names that page's
// first segment alone; neither is on the index page.
inline constexpr char kLargePagePath[] = "/v/av1009/";
inline constexpr char kLargeSegmentPagePath[] = "/v/av1010/";

// The comment file of a video in element form, the same on every start. Every page's comments but the stress page's
// come at the pace and in the mix of a real video over its length: a few a second, about 85 % scrolling, mostly of
// the middle size, none blank and none that stays on screen for the whole video; the sample page's clip has a burst
// or two. The stress page gets a few hundred in 14 seconds of every kind of comment. The sizes and modes are those of
// the player kind's comment format.
std::string DemoComments(const std::string& videoId, int playerKind);

// The identifier of the stress page's video: a wall of comments over a short clip.
inline constexpr char kStressVideoId[] = "1005";

// UTF-8 text in GBK, as the site sends its pages.
std::string ToGbk(const std::string& utf8);

}  // namespace quorbel::demo
