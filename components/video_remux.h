// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Moving a video into another container by stream copy with libavformat: every packet is carried over as it is,
// nothing is decoded or encoded, so the pictures and the sound stay bit for bit those of the source.
#include <functional>
#include <string>

#include "platform/outcome.h"

namespace quorbel {

enum class RemuxContainer {
    Mp4,       // the index moved to the front ("faststart"), so that a player can start before the whole file is read
    Matroska,  // may carry an SSA/ASS subtitle track beside the video
};

struct RemuxRequest {
    std::string source;  // any video libavformat reads (the joined FLV)
    std::string target;  // the file to make; must not exist
    RemuxContainer container = RemuxContainer::Mp4;
    std::string subtitles;  // Matroska only: an SSA or ASS script (UTF-8 or UTF-16 with its mark) carried as a
                            // subtitle track; empty for none
    std::function<void(int percent)> progress;  // how far the source was read, 0..100; may be empty
    std::function<bool()> stopRequested;        // polled while copying: true ends the remux; may be empty
    std::string unfinishedRecords;  // the folder that records the temporary file while it is written (for the next
                                    // start to remove it after a kill); empty for no record
};

// Makes request.target from the source and checks it by opening it again: the same audio and video streams (and
// the subtitle track) and the source's length; no subtitle event lasts past the video's end, so the file is as long
// as the video. The file is written under a temporary name beside the target (TARGET.part, made new, never through a
// symlink) and takes the target's name only when it passed that check and nothing has that name. On failure no target
// and no temporary file is left, and the outcome says why: Cancelled after a stop request, AlreadyExists when the
// target is there, else Failed (a codec the container cannot hold, an unreadable source or subtitle file, a full
// disk). Never throws.
Outcome RemuxVideo(const RemuxRequest& request);

// "mp4" or "mkv".
const char* RemuxExtension(RemuxContainer container);

}  // namespace quorbel
