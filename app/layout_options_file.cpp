// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/layout_options_file.h"

namespace quorbel {

// Copies the stored values field by field. Only the stage and the choice for a full stage are
// stored as names and must be parsed.
LayoutOptions LayoutOptionsFrom(const LayoutValues& v) {
    LayoutOptions o;
    o.readable = v.readable;
    // When ParseStage rejects the name, both dimensions are set to 0, so a partly parsed stage
    // never survives.
    if (!ParseStage(v.stage, o.stageWidth, o.stageHeight)) {
        o.stageWidth = 0;
        o.stageHeight = 0;
    }
    o.fontScale = v.fontScale;
    o.scrollArea = v.scrollArea;
    o.bottomMargin = v.bottomMargin;
    // The parse result is not checked here. whenFull holds whatever ParseWhenFull leaves in it.
    ParseWhenFull(v.whenFull, o.whenFull);
    o.maxDelay = v.maxDelay;
    o.scrollTime = v.scrollTime;
    // The stored maxOnScreen is narrowed to int by a plain cast.
    o.maxOnScreen = static_cast<int>(v.maxOnScreen);
    o.opacity = v.opacity;
    o.outline = v.outline;
    o.bold = v.bold;
    o.blockWordsFile = v.blockWordsFile;
    o.blockRegexFile = v.blockRegexFile;
    o.mergeRepeats = v.mergeRepeats;
    return o;
}

// Does the reverse of LayoutOptionsFrom: the stage dimensions and the full-stage choice are turned
// back into their names, and every other field is copied.
LayoutValues LayoutValuesFrom(const LayoutOptions& o) {
    LayoutValues v;
    v.readable = o.readable;
    v.stage = StageName(o.stageWidth, o.stageHeight);
    v.fontScale = o.fontScale;
    v.scrollArea = o.scrollArea;
    v.bottomMargin = o.bottomMargin;
    v.whenFull = WhenFullName(o.whenFull);
    v.maxDelay = o.maxDelay;
    v.scrollTime = o.scrollTime;
    v.maxOnScreen = o.maxOnScreen;
    v.opacity = o.opacity;
    v.outline = o.outline;
    v.bold = o.bold;
    v.blockWordsFile = o.blockWordsFile;
    v.blockRegexFile = o.blockRegexFile;
    v.mergeRepeats = o.mergeRepeats;
    return v;
}

// Reads the file's values first, then converts them, so the damaged-key handling of
// LoadLayoutValues applies before parsing.
LayoutOptions LoadLayoutOptions(const OptionsFile& file) {
    return LayoutOptionsFrom(LoadLayoutValues(file));
}

// Converts before writing, so the file only ever receives names and plain values.
void StoreLayoutOptions(const LayoutOptions& options, OptionsFile& file) {
    StoreLayoutValues(LayoutValuesFrom(options), file);
}

LayoutOptions LayoutOptionsOf(const OptionsStore& store) {
    return LayoutOptionsFrom(store.Layout());
}

// Saving goes through the store, which returns its own outcome. UseLayoutOptions below hands the
// same values to the store's Use instead.
Outcome SaveLayoutOptions(OptionsStore& store, const LayoutOptions& options) {
    return store.Save(LayoutValuesFrom(options));
}

void UseLayoutOptions(OptionsStore& store, const LayoutOptions& options) {
    store.Use(LayoutValuesFrom(options));
}

}  // namespace quorbel
