// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/text_module.h"

extern "C" {
#include <ass/ass.h>
}
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

#include <strings.h>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace quorbel::text_module {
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

struct AssLibraryDeleter {
    void operator()(ASS_Library* library) const { ass_library_done(library); }
};
struct AssRendererDeleter {
    void operator()(ASS_Renderer* renderer) const { ass_renderer_done(renderer); }
};
struct AssTrackDeleter {
    void operator()(ASS_Track* track) const { ass_free_track(track); }
};

// libass names each face it selects in a verbose message; its last one for a text is the face of that text's
// last character, a fallback included.
constexpr const char kSelected[] = "fontselect: (%s, %d, %d) -> %s, %d, %s";

struct FaceProbe {
    std::string file;
    int index = 0;
};

void NoteSelection(int /*level*/, const char* format, va_list args, void* data) {
    if (std::strcmp(format, kSelected) != 0) {
        return;
    }
    va_list copy;
    va_copy(copy, args);
    va_arg(copy, const char*);
    va_arg(copy, int);
    va_arg(copy, int);
    const char* file = va_arg(copy, const char*);
    const int index = va_arg(copy, int);
    va_end(copy);
    static_cast<std::vector<FaceProbe>*>(data)->push_back(FaceProbe{file ? file : "", index});
}

// The faces libass draws "a" and then a Chinese character with, in a style of this family: the family's own face
// first, then the face of the Chinese character (a fallback when the first lacks it). A renderer of its own, with
// libass's own font look-up and no default family, as a player that names none; libass keeps the fonts it has
// selected, so a second look in the same renderer would report nothing.
std::pair<FaceProbe, FaceProbe> FacesFor(const std::string& family, bool bold) {
    std::vector<FaceProbe> seen;
    std::unique_ptr<ASS_Library, AssLibraryDeleter> library(ass_library_init());
    if (!library) {
        return {};
    }
    ass_set_message_cb(library.get(), NoteSelection, &seen);
    std::unique_ptr<ASS_Renderer, AssRendererDeleter> renderer(ass_renderer_init(library.get()));
    if (!renderer) {
        return {};
    }
    ass_set_frame_size(renderer.get(), 320, 180);
    ass_set_fonts(renderer.get(), nullptr, nullptr, ASS_FONTPROVIDER_AUTODETECT, nullptr, 1);
    std::string script =
        "[Script Info]\nScriptType: v4.00+\nPlayResX: 320\nPlayResY: 180\n\n[V4+ Styles]\nFormat: Name, "
        "Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, "
        "StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, "
        "MarginV, Encoding\nStyle: Probe,";
    script += family;
    script += bold ? ",36,&H00FFFFFF,&H00FFFFFF,&H00000000,&H00000000,-1,"
                   : ",36,&H00FFFFFF,&H00FFFFFF,&H00000000,&H00000000,0,";
    script +=
        "0,0,0,100,100,0,0,1,0,0,7,0,0,0,1\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, "
        "MarginR, MarginV, Effect, Text\nDialogue: 0,0:00:00.00,0:00:01.00,Probe,,0,0,0,,a\xE5\x93\x88\n";
    std::unique_ptr<ASS_Track, AssTrackDeleter> track(
        ass_read_memory(library.get(), script.data(), script.size(), nullptr));
    if (track) {
        int changed = 0;
        ass_render_frame(renderer.get(), track.get(), 500, &changed);
    }
    if (seen.empty()) {
        return {};
    }
    return {seen.front(), seen.back()};
}

// The face's names as fontconfig reads them from the file: families first (English first), then full names.
std::vector<std::string> NamesOf(const FaceProbe& face, const char* what) {
    std::vector<std::string> names;
    int count = 0;
    PatternPtr pattern(FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(face.file.c_str()),
                                       static_cast<unsigned>(face.index), nullptr, &count));
    FcChar8* name = nullptr;
    for (int i = 0; pattern && FcPatternGetString(pattern.get(), what, i, &name) == FcResultMatch; ++i) {
        names.emplace_back(reinterpret_cast<const char*>(name));
    }
    return names;
}

bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

bool SameFace(const FaceProbe& a, const FaceProbe& b) {
    return a.file == b.file && a.index == b.index;
}

DrawnFace Resolve(const std::string& fontName, bool bold) {
    const auto [latin, chinese] = FacesFor(fontName, bold);
    if (latin.file.empty()) {
        return DrawnFace{fontName, "", 0};
    }
    bool installed = false;
    for (const char* what : {FC_FAMILY, FC_FULLNAME}) {
        for (const std::string& name : NamesOf(latin, what)) {
            installed = installed || SameName(name, fontName);
        }
    }
    // A family that is not installed draws as each player's own default would have it; the face that draws the
    // Chinese text is the one to name, so that no player's default decides.
    const FaceProbe chosen = installed ? latin : chinese;
    const std::vector<std::string> families = NamesOf(chosen, FC_FAMILY);
    if (!families.empty()) {
        const auto [again, againChinese] = FacesFor(families.front(), bold);
        if (SameFace(again, chosen) && (installed || SameFace(againChinese, chosen))) {
            return DrawnFace{families.front(), chosen.file, chosen.index};
        }
    }
    return DrawnFace{fontName, latin.file, latin.index};
}

}  // namespace

// The program keeps the faces resolved (text_metrics.cpp); this only asks fontconfig.
DrawnFace ResolveDrawnFace(const std::string& fontName, bool bold) {
    std::lock_guard fontconfig(FontconfigLock());
    return Resolve(fontName, bold);
}

namespace {

struct Fonts {
    FT_Library library = nullptr;
    PatternPtr request;
    std::map<std::pair<std::string, int>, std::unique_ptr<Face>> faces;
    Face* primary = nullptr;
    std::unique_ptr<FcFontSet, FontSetDeleter> fallbacks;
    bool fallbacksSorted = false;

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

}  // namespace

void* OpenFonts(const std::string& fontName, bool bold, const DrawnFace* face) {
    auto fonts = std::make_unique<Fonts>();
    std::lock_guard lock(FontconfigLock());
    FcInit();
    if (FT_Init_FreeType(&fonts->library) != 0) {
        fonts->library = nullptr;
        return fonts.release();
    }
    PatternPtr request(FcPatternCreate());
    if (!request) {
        return fonts.release();
    }
    FcPatternAddString(request.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(fontName.c_str()));
    FcPatternAddInteger(request.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_MEDIUM);
    FcPatternAddBool(request.get(), FC_OUTLINE, FcTrue);
    FcConfigSubstitute(nullptr, request.get(), FcMatchPattern);
    FcDefaultSubstitute(request.get());
    fonts->request = std::move(request);
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(nullptr, fonts->request.get(), &result));
    if (match) {
        fonts->primary = fonts->Open(match.get());
    }
    // The face given measures every character it has.
    if (face == nullptr || face->file.empty()) {
        return fonts.release();
    }
    PatternPtr pattern(FcPatternCreate());
    if (!pattern) {
        return fonts.release();
    }
    FcPatternAddString(pattern.get(), FC_FILE, reinterpret_cast<const FcChar8*>(face->file.c_str()));
    FcPatternAddInteger(pattern.get(), FC_INDEX, face->index);
    if (Face* drawn = fonts->Open(pattern.get())) {
        fonts->primary = drawn;
    }
    return fonts.release();
}

double Measure(void* opened, char32_t c) {
    auto& fonts = *static_cast<Fonts*>(opened);
    Face* face = fonts.primary;
    if (face && !face->Has(c)) {
        if (Face* fallback = fonts.FallbackFor(c)) {
            face = fallback;
        }
    }
    if (!face) {
        return c < 0x80 ? 0.5 : 1.0;
    }
    return face->Advance(c);  // a character no font has is drawn as the primary font's missing-glyph box
}

void CloseFonts(void* opened) {
    delete static_cast<Fonts*>(opened);
}

}  // namespace quorbel::text_module
