// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/text_metrics.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

#include <cmath>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace quorbel {
namespace {

struct FaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
struct HbFontDeleter {
    void operator()(hb_font_t* font) const { hb_font_destroy(font); }
};
struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

// Fontconfig's own locking is not something to lean on from several conversions at once (quorbel-convert --jobs):
// every call into it goes through this lock. Calls are few: the font lookup of a conversion and the first look-up
// of each character the chosen font lacks.
std::mutex& FontconfigLock() {
    static std::mutex lock;
    return lock;
}

// One font file, ready to answer "has this character" and "how wide is it".
struct Face {
    std::unique_ptr<FT_FaceRec_, FaceDeleter> ft;
    std::unique_ptr<hb_font_t, HbFontDeleter> hb;
    double emUnits = 0;  // font units of the size libass sets: the Windows ascent plus descent

    bool Has(char32_t c) const { return FT_Get_Char_Index(ft.get(), c) != 0; }
    double Advance(char32_t c) const {
        hb_codepoint_t glyph = 0;
        hb_font_get_nominal_glyph(hb.get(), c, &glyph);
        return hb_font_get_glyph_h_advance(hb.get(), glyph) / emUnits;
    }
};

}  // namespace

struct TextMetrics::Fonts {
    FT_Library library = nullptr;
    PatternPtr request;
    std::map<std::pair<std::string, int>, std::unique_ptr<Face>> faces;
    Face* primary = nullptr;
    std::unique_ptr<FcFontSet, FontSetDeleter> fallbacks;
    bool fallbacksSorted = false;
    std::vector<float> basicPlane;  // ems per code point below 0x10000; negative: not measured yet
    std::unordered_map<char32_t, float> otherPlanes;

    ~Fonts() {
        std::lock_guard lock(FontconfigLock());
        fallbacks.reset();
        request.reset();
        faces.clear();
        if (library) {
            FT_Done_FreeType(library);
        }
    }

    Face* Open(const FcPattern* pattern) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch) {
            return nullptr;
        }
        FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
        const auto key = std::make_pair(std::string(reinterpret_cast<const char*>(file)), index);
        if (auto found = faces.find(key); found != faces.end()) {
            return found->second.get();
        }
        auto face = std::make_unique<Face>();
        FT_Face ft = nullptr;
        if (FT_New_Face(library, key.first.c_str(), index, &ft) != 0) {
            faces[key] = nullptr;
            return nullptr;
        }
        face->ft.reset(ft);
        // libass scales a font so that its Windows ascent plus descent is the size; fonts without those
        // figures use their ascender minus descender.
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
        double height = static_cast<double>(ft->ascender) - ft->descender;
        if (os2 && os2->version != 0xFFFF) {
            const double windows = static_cast<double>(os2->usWinAscent) + os2->usWinDescent;
            if (windows > 0 && height > 0) {
                height = windows;
            }
        }
        if (!(height > 0)) {
            height = ft->units_per_EM > 0 ? ft->units_per_EM : 1000;
        }
        face->emUnits = height;
        // HarfBuzz's own font functions at its default scale give advances in font units.
        hb_face_t* hbFace = hb_ft_face_create_referenced(ft);
        face->hb.reset(hb_font_create(hbFace));
        hb_face_destroy(hbFace);
        Face* raw = face.get();
        faces[key] = std::move(face);
        return raw;
    }

    Face* FallbackFor(char32_t c) {
        std::lock_guard lock(FontconfigLock());
        if (!fallbacksSorted) {
            fallbacksSorted = true;
            FcResult result = FcResultNoMatch;
            fallbacks.reset(FcFontSort(nullptr, request.get(), FcTrue, nullptr, &result));
        }
        if (!fallbacks) {
            return nullptr;
        }
        for (int i = 0; i < fallbacks->nfont; ++i) {
            FcCharSet* chars = nullptr;
            if (FcPatternGetCharSet(fallbacks->fonts[i], FC_CHARSET, 0, &chars) != FcResultMatch ||
                !FcCharSetHasChar(chars, c)) {
                continue;
            }
            PatternPtr font(FcFontRenderPrepare(nullptr, request.get(), fallbacks->fonts[i]));
            if (Face* face = font ? Open(font.get()) : nullptr; face && face->Has(c)) {
                return face;
            }
        }
        return nullptr;
    }
};

TextMetrics::TextMetrics(const std::string& fontName, bool bold) : fonts_(std::make_unique<Fonts>()) {
    fonts_->basicPlane.assign(0x10000, -1.0f);
    std::lock_guard lock(FontconfigLock());
    FcInit();
    if (FT_Init_FreeType(&fonts_->library) != 0) {
        fonts_->library = nullptr;
        return;
    }
    PatternPtr request(FcPatternCreate());
    if (!request) {
        return;
    }
    FcPatternAddString(request.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(fontName.c_str()));
    FcPatternAddInteger(request.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_MEDIUM);
    FcPatternAddBool(request.get(), FC_OUTLINE, FcTrue);
    FcConfigSubstitute(nullptr, request.get(), FcMatchPattern);
    FcDefaultSubstitute(request.get());
    fonts_->request = std::move(request);
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(nullptr, fonts_->request.get(), &result));
    if (match) {
        fonts_->primary = fonts_->Open(match.get());
    }
}

TextMetrics::~TextMetrics() = default;

double TextMetrics::Measure(char32_t c) {
    if (c == u'\t') {
        c = u' ';  // libass draws a tab as a space
    }
    Face* face = fonts_->primary;
    if (face && !face->Has(c)) {
        if (Face* fallback = fonts_->FallbackFor(c)) {
            face = fallback;
        }
    }
    if (!face) {
        return c < 0x80 ? 0.5 : 1.0;
    }
    return face->Advance(c);  // a character no font has is drawn as the primary font's missing-glyph box
}

double TextMetrics::Advance(char32_t c) {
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
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < line.size() && line[i + 1] >= 0xDC00 && line[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (line[i + 1] - 0xDC00);
            ++i;
        }
        ems += Advance(c);
    }
    return ems * px;
}

}  // namespace quorbel
