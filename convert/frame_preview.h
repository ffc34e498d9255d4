// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One frame of a subtitle script as a libass player draws it, for the layout dialog's preview.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorbel {

struct PreviewFrame {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB, opaque, row after row
};

// Draws the script file (UTF-16 with its byte-order mark, or UTF-8) at `seconds` over a plain background of
// 0xRRGGBB, scaled to width x height. A frame of only the background when the script cannot be read; an empty
// frame for a size outside 1..8192.
PreviewFrame RenderScriptFrame(const std::string& scriptPath, double seconds, int width, int height,
                               uint32_t background);

// A script read once and drawn at any time, for a preview that plays: the fonts are looked up once, not per frame.
class ScriptFrames {
  public:
    // As RenderScriptFrame: every frame is only the background when the script cannot be read.
    ScriptFrames(const std::string& scriptPath, int width, int height, uint32_t background);
    ~ScriptFrames();
    ScriptFrames(const ScriptFrames&) = delete;
    ScriptFrames& operator=(const ScriptFrames&) = delete;

    PreviewFrame At(double seconds);

  private:
    struct Renderer;
    std::unique_ptr<Renderer> renderer_;
    int width_;
    int height_;
    uint32_t background_;
};

}  // namespace quorbel
