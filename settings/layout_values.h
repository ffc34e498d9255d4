// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the readable layout and the comment filters live in quorbel-options.conf, as plain values: numbers checked
// against their ranges, the stage and the choice for a full stage as the file spells them. What they mean belongs to
// the converter (convert/layout_options.h), a layer above this one.
#include <string>

#include "settings/options_file.h"

namespace quorbel {

struct LayoutValues {
    bool readable = false;          // "layout": "readable", else "classic"
    std::string stage = "video";    // "layout.stage": "WIDTHxHEIGHT", else the video's size
    double fontScale = 1.0;         // "layout.font_scale", 0.25 to 4
    double scrollArea = 1.0;        // "layout.scroll_area", 0 to 1
    double bottomMargin = 0.0;      // "layout.bottom_margin", 0 to 0.5
    std::string whenFull = "wait";  // "layout.when_full"
    double maxDelay = 2.0;          // "layout.max_delay", 0 to 60
    double scrollTime = 0.0;        // "layout.scroll_time", 0 (from the display time) or 1 to 60
    long long maxOnScreen = 0;      // "layout.max_on_screen", 0 (no cap) to 100000
    double opacity = 1.0;           // "layout.opacity", 0 to 1
    double outline = 2.0;           // "layout.outline", 0 to 20
    bool bold = true;               // "layout.bold"

    // The filters, edited with the layout.
    std::string blockWordsFile;  // "filter.block_words"
    std::string blockRegexFile;  // "filter.block_regex"
    double mergeRepeats = 0.0;   // "filter.merge_repeats", 0 to 3600

    bool operator==(const LayoutValues&) const = default;
};

// The values of the file; an absent or damaged key keeps its default.
LayoutValues LoadLayoutValues(const OptionsFile& file);
// Writes every layout and filter key into the file, keeping its other keys; the scroll time and the cap on comments
// on screen only when set, so that a file of earlier options reads as it was written.
void StoreLayoutValues(const LayoutValues& values, OptionsFile& file);

}  // namespace quorbel
