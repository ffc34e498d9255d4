// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/text_module.h"

extern "C" {
#include <ass/ass.h>
}

#include <cmath>
#include <cstdarg>
#include <fstream>
#include <memory>

namespace quorbel::text_module {
namespace {

// These deleters let unique_ptr release each libass object with libass's own free function.
struct LibraryDeleter {
    void operator()(ASS_Library* library) const { ass_library_done(library); }
};
struct RendererDeleter {
    void operator()(ASS_Renderer* renderer) const { ass_renderer_done(renderer); }
};
struct TrackDeleter {
    void operator()(ASS_Track* track) const { ass_free_track(track); }
};

// libass reads UTF-8 unless told the script's code page, which the byte-order mark gives away.
const char* CodePageOf(const std::string& path) {
    // Only the first two bytes are read. A missing or shorter file, or any other mark, yields
    // null, and libass then reads UTF-8.
    std::ifstream in(path, std::ios::binary);
    char mark[2] = {};
    in.read(mark, 2);
    if (in.gcount() == 2 && static_cast<unsigned char>(mark[0]) == 0xFF &&
        static_cast<unsigned char>(mark[1]) == 0xFE) {
        return "UTF-16LE";
    }
    if (in.gcount() == 2 && static_cast<unsigned char>(mark[0]) == 0xFE &&
        static_cast<unsigned char>(mark[1]) == 0xFF) {
        return "UTF-16BE";
    }
    return nullptr;
}

// libass's messages (versions, font choices) would go to the terminal of the window.
void IgnoreMessage(int, const char*, va_list, void*) {}

void Blend(PreviewFrame& frame, const ASS_Image* image) {
    const uint32_t colour = image->color;
    // libass packs the colour as RGBA, with the low byte as transparency (0 is opaque), so opacity
    // is its complement.
    const unsigned opacity = 255 - (colour & 0xFF);
    const unsigned red = colour >> 24;
    const unsigned green = (colour >> 16) & 0xFF;
    const unsigned blue = (colour >> 8) & 0xFF;
    for (int y = 0; y < image->h; ++y) {
        const int row = image->dst_y + y;
        if (row < 0 || row >= frame.height) {
            continue;
        }
        for (int x = 0; x < image->w; ++x) {
            const int column = image->dst_x + x;
            if (column < 0 || column >= frame.width) {
                continue;
            }
            // Coverage is scaled by opacity. For example, coverage 128 at transparency 0x80
            // (opacity 127) gives 128 × 127 / 255 = 63. Pixels outside the frame are skipped
            // rather than written.
            const unsigned a = image->bitmap[y * image->stride + x] * opacity / 255;
            if (a == 0) {
                continue;
            }
            uint32_t& pixel = frame.pixels[static_cast<size_t>(row) * frame.width + column];
            const auto mix = [a](unsigned over, unsigned under) { return (over * a + under * (255 - a)) / 255; };
            // Frame pixels are taken as 0xAARRGGBB. Each channel is mixed toward the image colour
            // by a, and the result is always marked fully opaque.
            pixel = 0xFF000000u | mix(red, (pixel >> 16) & 0xFF) << 16 | mix(green, (pixel >> 8) & 0xFF) << 8 |
                    mix(blue, pixel & 0xFF);
        }
    }
}

// The members are destroyed in reverse order, so the track and renderer are freed before the
// library they came from.
struct Renderer {
    std::unique_ptr<ASS_Library, LibraryDeleter> library;
    std::unique_ptr<ASS_Renderer, RendererDeleter> renderer;
    std::unique_ptr<ASS_Track, TrackDeleter> track;
};

}  // namespace

// Any step that fails returns null, and the unique_ptrs free whatever was already made. sans-serif
// is the default family for styles whose font is not found.
void* OpenScript(const std::string& scriptPath, int width, int height) {
    auto renderer = std::make_unique<Renderer>();
    renderer->library.reset(ass_library_init());
    if (!renderer->library) {
        return nullptr;
    }
    ass_set_message_cb(renderer->library.get(), IgnoreMessage, nullptr);
    renderer->renderer.reset(ass_renderer_init(renderer->library.get()));
    if (!renderer->renderer) {
        return nullptr;
    }
    ass_set_frame_size(renderer->renderer.get(), width, height);
    ass_set_storage_size(renderer->renderer.get(), width, height);
    ass_set_fonts(renderer->renderer.get(), nullptr, "sans-serif", ASS_FONTPROVIDER_AUTODETECT, nullptr, 1);
    // ass_read_file takes a non-const char*, hence the copy of the path.
    std::string path = scriptPath;
    renderer->track.reset(
        ass_read_file(renderer->library.get(), path.data(), const_cast<char*>(CodePageOf(scriptPath))));
    if (!renderer->track) {
        return nullptr;
    }
    return renderer.release();
}

void DrawScript(void* script, long long milliseconds, PreviewFrame& frame) {
    auto& renderer = *static_cast<Renderer*>(script);
    // The images are blended in libass's list order, each over the last. The frame is not cleared
    // first, so drawing lands on whatever the caller left in it.
    for (const ASS_Image* image =
             ass_render_frame(renderer.renderer.get(), renderer.track.get(), milliseconds, nullptr);
         image; image = image->next) {
        Blend(frame, image);
    }
}

void CloseScript(void* script) {
    delete static_cast<Renderer*>(script);
}

}  // namespace quorbel::text_module
