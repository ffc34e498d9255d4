// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/layout_options.h"

#include <cstdio>

namespace quorbel {

bool ParseStage(const std::string& text, int& width, int& height) {
    int w = 0;
    int h = 0;
    char x = 0;
    char extra = 0;
    // The %c after the height catches trailing text: "1280x720p" and "1280x720 " scan four items
    // and fail, and "1280 x 720" fails on the separator.
    if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X') || w < 16 || h < 16 ||
        w > 16384 || h > 16384) {
        return false;
    }
    width = w;
    height = h;
    return true;
}

std::string StageName(int width, int height) {
    // Any side of 0 or less names the video's size; otherwise the text is one that ParseStage
    // reads back into the same pair.
    if (width > 0 && height > 0) {
        return std::to_string(width) + "x" + std::to_string(height);
    }
    return "video";
}

bool ParseWhenFull(const std::string& text, WhenFull& out) {
    if (text == "wait") {
        out = WhenFull::kWait;
    } else if (text == "drop") {
        out = WhenFull::kDrop;
    } else if (text == "overlap") {
        out = WhenFull::kOverlap;
    } else {
        return false;
    }
    return true;
}

const char* WhenFullName(WhenFull whenFull) {
    // Any value outside the three enumerators falls through to "wait", as kWait does.
    switch (whenFull) {
        case WhenFull::kDrop:
            return "drop";
        case WhenFull::kOverlap:
            return "overlap";
        case WhenFull::kWait:
            break;
    }
    return "wait";
}

}  // namespace quorbel
