// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/text_metrics.h"

#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "convert/text_library.h"

namespace quorbel {

// Results are kept per font name and boldness for the whole process under one lock, so concurrent
// conversions share them. A result made without the module (the name itself, no file) is kept the
// same way.
DrawnFace ResolveDrawnFace(const std::string& fontName, bool bold) {
    static std::mutex lock;
    static std::map<std::pair<std::string, bool>, DrawnFace> known;
    std::lock_guard held(lock);
    const auto key = std::make_pair(fontName, bold);
    if (const auto found = known.find(key); found != known.end()) {
        return found->second;
    }
    DrawnFace face{fontName, {}, 0};
    if (const TextLibrary* text = LoadTextLibrary()) {
        face = text->resolveDrawnFace(fontName, bold);
    }
    known.emplace(key, face);
    return face;
}

// The fonts themselves are the module's; the widths already measured are kept here.
struct TextMetrics::Fonts {
    const TextLibrary* library = nullptr;
    void* opened = nullptr;         // null without the module: every width is the estimate
    // 65536 entries preset to -1, so a width of zero still counts as measured.
    std::vector<float> basicPlane;  // ems per code point below 0x10000; negative: not measured yet
    std::unordered_map<char32_t, float> otherPlanes;

    ~Fonts() {
        if (opened) {
            library->closeFonts(opened);
        }
    }
};

// Both constructors differ only in the drawn face passed to openFonts, which here is null.
TextMetrics::TextMetrics(const std::string& fontName, bool bold) : fonts_(std::make_unique<Fonts>()) {
    fonts_->basicPlane.assign(0x10000, -1.0f);
    if ((fonts_->library = LoadTextLibrary())) {
        fonts_->opened = fonts_->library->openFonts(fontName, bold, nullptr);
    }
}

TextMetrics::TextMetrics(const std::string& fontName, bool bold, const DrawnFace& face)
    : fonts_(std::make_unique<Fonts>()) {
    fonts_->basicPlane.assign(0x10000, -1.0f);
    if ((fonts_->library = LoadTextLibrary())) {
        fonts_->opened = fonts_->library->openFonts(fontName, bold, &face);
    }
}

TextMetrics::~TextMetrics() = default;

double TextMetrics::Measure(char32_t c) {
    if (c == u'\t') {
        c = u' ';  // libass draws a tab as a space
    }
    // Without opened fonts the estimate is half an em for ASCII and one em for everything else.
    if (!fonts_->opened) {
        return c < 0x80 ? 0.5 : 1.0;
    }
    return fonts_->library->measure(fonts_->opened, c);
}

double TextMetrics::Advance(char32_t c) {
    // Characters in the basic plane are looked up in the flat table. Others go through the map,
    // and each is measured only once either way.
    if (c < 0x10000) {
        float& cached = fonts_->basicPlane[c];
        if (cached < 0) {
            cached = static_cast<float>(Measure(c));
        }
        return cached;
    }
    const auto found = fonts_->otherPlanes.find(c);
    if (found != fonts_->otherPlanes.end()) {
        return found->second;
    }
    const float ems = static_cast<float>(Measure(c));
    fonts_->otherPlanes.emplace(c, ems);
    return ems;
}

double TextMetrics::Width(std::u16string_view line, double px) {
    double ems = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        char32_t c = line[i];
        // A high surrogate followed by a low one is joined into one code point. D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. An unpaired surrogate is measured as itself.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < line.size() && line[i + 1] >= 0xDC00 && line[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (line[i + 1] - 0xDC00);
            ++i;
        }
        ems += Advance(c);
    }
    return ems * px;
}

}  // namespace quorbel
