// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// libass, fontconfig, FreeType and HarfBuzz (and what they bring) are needed only when the readable layout measures
// text or a preview draws a frame. The code that calls them is a module of its own (quorbel-text.so), loaded on
// first use; this is the table of what it does, shared by the module and its callers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "convert/frame_preview.h"
#include "convert/text_metrics.h"

namespace quorbel {

struct TextLibrary {
    std::size_t size;  // sizeof(TextLibrary) of the module's build, so that a stray module of another build is refused
    DrawnFace (*resolveDrawnFace)(const std::string& fontName, bool bold);
    // The fonts a TextMetrics measures with (see its constructors; `face` may be null); closed by closeFonts.
    void* (*openFonts)(const std::string& fontName, bool bold, const DrawnFace* face);
    double (*measure)(void* fonts, char32_t codePoint);  // in ems of the size
    void (*closeFonts)(void* fonts);
    // A script read for drawing at a size within 1..8192; null when it cannot be read. Closed by closeScript.
    void* (*openScript)(const std::string& path, int width, int height);
    void (*drawScript)(void* script, long long milliseconds, PreviewFrame& frame);  // over the frame's pixels
    void (*closeScript)(void* script);
};

// The module's table, loaded on the first call; nullptr when it cannot be loaded, which the first call reports on
// standard error.
const TextLibrary* LoadTextLibrary();

}  // namespace quorbel

// The one symbol the module exports: its TextLibrary.
extern "C" const void* QuorbelTextLibrary();
