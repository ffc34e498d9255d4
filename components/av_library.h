// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The FFmpeg libraries bring about a hundred more shared libraries with them, which every start of every program
// would load. The code that calls them is a module of its own (quorbel-av.so), loaded the first time a video is
// measured or remuxed; this is the table of what it does, shared by the module and its callers.
#include <cstddef>
#include <string>

#include "components/video_length.h"
#include "components/video_remux.h"

namespace quorbel {

struct AvLibrary {
    std::size_t size;  // sizeof(AvLibrary) of the module's build, so that a stray module of another build is refused
    VideoLength (*measureLength)(const std::string& path);
    // Copies the request's source into the open file `written` names (shown as `shown` in messages); "" when done.
    std::string (*remuxInto)(const RemuxRequest& request, const std::string& written, const std::string& shown);
    std::string (*licence)();
    // The frame size of the best video stream; false when there is none.
    bool (*frameSize)(const std::string& path, int& width, int& height);
};

// The module's table, loaded on the first call; nullptr when it cannot be loaded, and `error` says why (in Chinese,
// for the log).
const AvLibrary* LoadAvLibrary(std::string& error);

}  // namespace quorbel

// The one symbol the module exports: its AvLibrary.
extern "C" const void* QuorbelAvLibrary();
