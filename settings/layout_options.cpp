/*
 * Translates the layout and filter keys of an OptionsFile into a LayoutOptions and back.
 * LoadLayoutOptions starts from the struct's defaults and reads each key through the file's
 * range-checked getters, so an absent or out-of-range number keeps its default. The stage goes
 * through ParseStage and the full-stage choice through ParseWhenFull, and both leave their outputs
 * alone when the text does not parse. StoreLayoutOptions writes every key in forms the loader
 * accepts, with a zero stage written as "video" and the enum written by its name.
 */
#include "settings/layout_options.h"

#include <cstdio>

namespace quorbel {
namespace {

constexpr const char* kLayout = "layout";
constexpr const char* kStage = "layout.stage";
constexpr const char* kFontScale = "layout.font_scale";
constexpr const char* kScrollArea = "layout.scroll_area";
constexpr const char* kBottomMargin = "layout.bottom_margin";
constexpr const char* kWhenFull = "layout.when_full";
constexpr const char* kMaxDelay = "layout.max_delay";
constexpr const char* kOpacity = "layout.opacity";
constexpr const char* kOutline = "layout.outline";
constexpr const char* kBold = "layout.bold";
constexpr const char* kBlockWords = "filter.block_words";
constexpr const char* kBlockRegex = "filter.block_regex";
constexpr const char* kMergeRepeats = "filter.merge_repeats";

// "1280x720" into width and height; false unless both are whole numbers from 16 to 16384.
bool ParseStage(const std::string& text, int& width, int& height) {
    int w = 0;
    int h = 0;
    char x = 0;
    char extra = 0;
    // The trailing %c is what rejects extra text: "1280x720" fills three fields, while "1280x720p"
    // fills four and fails. %d skips leading blanks, so "1280x 720" is accepted, but "1280 x720"
    // is not, because the %c takes the space instead of the x.
    if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X') || w < 16 || h < 16 ||
        w > 16384 || h > 16384) {
        return false;
    }
    // The outputs are written only on success, so a failed parse leaves the caller's values in
    // place.
    width = w;
    height = h;
    return true;
}

}  // namespace

// On unknown text, out is left unchanged and false is returned. LoadLayoutOptions relies on this
// to keep the default.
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

// There is no default case, so kWait and any value outside the enum both reach the final return of
// "wait".
const char* WhenFullName(WhenFull whenFull) {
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

LayoutOptions LoadLayoutOptions(const OptionsFile& file) {
    LayoutOptions o;
    // Anything other than exactly "readable" gives the classic layout, including an absent key,
    // for which GetString returns "".
    o.readable = file.GetString(kLayout) == "readable";
    if (!ParseStage(file.GetString(kStage), o.stageWidth, o.stageHeight)) {
        // A stage that is missing, "video" or out of range becomes 0x0. StoreLayoutOptions writes
        // 0x0 back as "video".
        o.stageWidth = 0;
        o.stageHeight = 0;
    }
    o.fontScale = file.GetDouble(kFontScale, o.fontScale, 0.25, 4.0);
    o.scrollArea = file.GetDouble(kScrollArea, o.scrollArea, 0.0, 1.0);
    o.bottomMargin = file.GetDouble(kBottomMargin, o.bottomMargin, 0.0, 0.5);
    // The result is not needed, because on failure whenFull keeps the struct's default.
    ParseWhenFull(file.GetString(kWhenFull), o.whenFull);
    o.maxDelay = file.GetDouble(kMaxDelay, o.maxDelay, 0.0, 60.0);
    o.opacity = file.GetDouble(kOpacity, o.opacity, 0.0, 1.0);
    o.outline = file.GetDouble(kOutline, o.outline, 0.0, 20.0);
    o.bold = file.GetBool(kBold, o.bold);
    // When the key is absent, the file name is empty.
    o.blockWordsFile = file.GetString(kBlockWords);
    o.blockRegexFile = file.GetString(kBlockRegex);
    o.mergeRepeats = file.GetDouble(kMergeRepeats, o.mergeRepeats, 0.0, 3600.0);
    return o;
}

void StoreLayoutOptions(const LayoutOptions& o, OptionsFile& file) {
    file.Set(kLayout, o.readable ? "readable" : "classic");
    if (o.stageWidth > 0 && o.stageHeight > 0) {
        file.Set(kStage, std::to_string(o.stageWidth) + "x" + std::to_string(o.stageHeight));
    } else {
        file.Set(kStage, "video");
    }
    file.SetDouble(kFontScale, o.fontScale);
    file.SetDouble(kScrollArea, o.scrollArea);
    file.SetDouble(kBottomMargin, o.bottomMargin);
    file.Set(kWhenFull, WhenFullName(o.whenFull));
    file.SetDouble(kMaxDelay, o.maxDelay);
    file.SetDouble(kOpacity, o.opacity);
    file.SetDouble(kOutline, o.outline);
    file.SetBool(kBold, o.bold);
    file.Set(kBlockWords, o.blockWordsFile);
    file.Set(kBlockRegex, o.blockRegexFile);
    file.SetDouble(kMergeRepeats, o.mergeRepeats);
}

}  // namespace quorbel
