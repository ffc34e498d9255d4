// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/layout_values.h"

namespace quorbel {
namespace {

// The key names must match what other readers of quorbel-options.conf use, since a renamed key
// would read as absent and fall back to its default.
constexpr const char* kLayout = "layout";
constexpr const char* kStage = "layout.stage";
constexpr const char* kFontScale = "layout.font_scale";
constexpr const char* kScrollArea = "layout.scroll_area";
constexpr const char* kBottomMargin = "layout.bottom_margin";
constexpr const char* kWhenFull = "layout.when_full";
constexpr const char* kMaxDelay = "layout.max_delay";
constexpr const char* kScrollTime = "layout.scroll_time";
constexpr const char* kMaxOnScreen = "layout.max_on_screen";
constexpr const char* kOpacity = "layout.opacity";
constexpr const char* kOutline = "layout.outline";
constexpr const char* kBold = "layout.bold";
constexpr const char* kBlockWords = "filter.block_words";
constexpr const char* kBlockRegex = "filter.block_regex";
constexpr const char* kMergeRepeats = "filter.merge_repeats";

}  // namespace

LayoutValues LoadLayoutValues(const OptionsFile& file) {
    LayoutValues v;
    v.readable = file.GetString(kLayout) == "readable";
    // The stage is kept as the file spells it, without checking. An absent key keeps "video".
    v.stage = file.GetString(kStage, v.stage);
    v.fontScale = file.GetDouble(kFontScale, v.fontScale, 0.25, 4.0);
    v.scrollArea = file.GetDouble(kScrollArea, v.scrollArea, 0.0, 1.0);
    v.bottomMargin = file.GetDouble(kBottomMargin, v.bottomMargin, 0.0, 0.5);
    // Any text is taken as is; whether it names a known choice is decided above this layer.
    v.whenFull = file.GetString(kWhenFull, v.whenFull);
    v.maxDelay = file.GetDouble(kMaxDelay, v.maxDelay, 0.0, 60.0);
    v.scrollTime = file.GetDouble(kScrollTime, v.scrollTime, 0.0, 60.0);
    // The cap is read as a whole number from 0 to 100000. Text such as "5.5" fails and keeps 0.
    v.maxOnScreen = file.GetInt(kMaxOnScreen, v.maxOnScreen, 0, 100000);
    v.opacity = file.GetDouble(kOpacity, v.opacity, 0.0, 1.0);
    v.outline = file.GetDouble(kOutline, v.outline, 0.0, 20.0);
    v.bold = file.GetBool(kBold, v.bold);
    // An absent key gives an empty name.
    v.blockWordsFile = file.GetString(kBlockWords);
    v.blockRegexFile = file.GetString(kBlockRegex);
    v.mergeRepeats = file.GetDouble(kMergeRepeats, v.mergeRepeats, 0.0, 3600.0);
    return v;
}

void StoreLayoutValues(const LayoutValues& v, OptionsFile& file) {
    // Only "readable" reads back as true, so writing "classic" for false round-trips through
    // LoadLayoutValues.
    file.Set(kLayout, v.readable ? "readable" : "classic");
    file.Set(kStage, v.stage);
    file.SetDouble(kFontScale, v.fontScale);
    file.SetDouble(kScrollArea, v.scrollArea);
    file.SetDouble(kBottomMargin, v.bottomMargin);
    file.Set(kWhenFull, v.whenFull);
    file.SetDouble(kMaxDelay, v.maxDelay);
    // Zero or less removes the key instead of writing "0". LoadLayoutValues then gives 0 again,
    // and a file that never had the key stays without it.
    if (v.scrollTime > 0) {
        file.SetDouble(kScrollTime, v.scrollTime);
    } else {
        file.Remove(kScrollTime);
    }
    // As with the scroll time: a cap of 0 removes the key, and reading it back yields the default
    // of 0.
    if (v.maxOnScreen > 0) {
        file.SetInt(kMaxOnScreen, v.maxOnScreen);
    } else {
        file.Remove(kMaxOnScreen);
    }
    file.SetDouble(kOpacity, v.opacity);
    file.SetDouble(kOutline, v.outline);
    file.SetBool(kBold, v.bold);
    file.Set(kBlockWords, v.blockWordsFile);
    file.Set(kBlockRegex, v.blockRegexFile);
    file.SetDouble(kMergeRepeats, v.mergeRepeats);
}

}  // namespace quorbel
