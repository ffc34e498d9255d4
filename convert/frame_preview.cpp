// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/frame_preview.h"

#include <cmath>

#include "convert/text_library.h"

namespace quorbel {

// The script as the module read it; null when it could not be read (or there is no module).
struct ScriptFrames::Renderer {
    const TextLibrary* library = nullptr;
    void* script = nullptr;

    // Only an opened script is closed; library is always set before script is, so it is never null
    // here.
    ~Renderer() {
        if (script) {
            library->closeScript(script);
        }
    }
};

ScriptFrames::ScriptFrames(const std::string& scriptPath, int width, int height, uint32_t background)
    : renderer_(std::make_unique<Renderer>()), width_(width), height_(height), background_(background) {
    // Out of range, the renderer stays empty and At returns a frame of size 0 before it reads the
    // renderer.
    if (width < 1 || height < 1 || width > 8192 || height > 8192) {
        return;
    }
    // With no module, or a script the module cannot read, script stays null and every frame is
    // only the background.
    if ((renderer_->library = LoadTextLibrary())) {
        renderer_->script = renderer_->library->openScript(scriptPath, width, height);
    }
}

ScriptFrames::~ScriptFrames() = default;

PreviewFrame ScriptFrames::At(double seconds) {
    PreviewFrame frame;
    if (width_ < 1 || height_ < 1 || width_ > 8192 || height_ > 8192) {
        return frame;
    }
    frame.width = width_;
    frame.height = height_;
    // Alpha is forced to 0xFF and the colour's top byte dropped: 0x303438 fills every pixel as
    // 0xFF303438.
    frame.pixels.assign(static_cast<size_t>(width_) * height_, 0xFF000000u | (background_ & 0xFFFFFF));
    if (!renderer_->script) {
        return frame;
    }
    // Rounded to whole milliseconds, so 12.3456 s draws at 12346 ms; a NaN or infinite time draws
    // at 0.
    const long long milliseconds = std::isfinite(seconds) ? std::llround(seconds * 1000) : 0;
    renderer_->library->drawScript(renderer_->script, milliseconds, frame);
    return frame;
}

PreviewFrame RenderScriptFrame(const std::string& scriptPath, double seconds, int width, int height,
                               uint32_t background) {
    // A one-shot ScriptFrames: the script is read, drawn once and closed again.
    return ScriptFrames(scriptPath, width, height, background).At(seconds);
}

}  // namespace quorbel
