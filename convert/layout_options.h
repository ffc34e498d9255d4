// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The options of the readable layout and of the comment filters. Everything here is off by default: with default
// options a conversion writes exactly what it always has. The options file, a layer below, keeps them as plain
// values of its own; app/layout_options_file.h reads one as the other.
#include <string>

namespace quorbel {

// What the readable layout does with a comment for which no lane is free at its time.
enum class WhenFull { kWait, kDrop, kOverlap };

// Reading a scrolling comment takes about this long, whatever the display time says.
constexpr double kLeastScrollTime = 5.0;

struct LayoutOptions {
    bool readable = false;  // the readable layout instead of the classic one
    int stageWidth = 0;     // the script's PlayResX and PlayResY; 0 x 0: the video's size, else 1920 x 1080
    int stageHeight = 0;
    double fontScale = 1.0;     // a size-25 comment is drawn at stageHeight / 28 times this
    double scrollArea = 1.0;    // share of the height (above the bottom margin) that scrolling comments use
    double bottomMargin = 0.0;  // share of the height kept free at the bottom for the video's own subtitles
    WhenFull whenFull = WhenFull::kWait;
    double maxDelay = 2.0;  // seconds a comment may wait for a lane (kWait)
    double scrollTime = 0;  // seconds a point of a scrolling comment takes to cross the stage; 0: the display time,
                            // at least kLeastScrollTime
    int maxOnScreen = 0;    // most comments on screen at once; 0: as many as the lanes take
    double opacity = 1.0;   // 0 transparent .. 1 opaque
    double outline = 2.0;   // outline width in stage pixels
    bool bold = true;

    // Filters, for both layouts.
    std::string blockWordsFile;  // one word a line; a comment containing any of them is left out
    std::string blockRegexFile;  // one RE2 pattern a line; a comment matching any of them is left out
    double mergeRepeats = 0.0;   // seconds; 0 off. The same text again within this time is shown once, counted

    bool operator==(const LayoutOptions&) const = default;
    bool FiltersOn() const { return !blockWordsFile.empty() || !blockRegexFile.empty() || mergeRepeats > 0; }
};

// "wait", "drop", "overlap"; false for any other text.
bool ParseWhenFull(const std::string& text, WhenFull& out);
const char* WhenFullName(WhenFull whenFull);

// "1280x720" into width and height; false unless both are whole numbers from 16 to 16384.
bool ParseStage(const std::string& text, int& width, int& height);
// The text ParseStage reads back; "video" for 0 x 0, the size of the video.
std::string StageName(int width, int height);

}  // namespace quorbel
