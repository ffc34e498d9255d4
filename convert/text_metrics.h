// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Advance widths of comment texts in the font that a renderer using fontconfig (libass) draws them with: the font
// fontconfig picks for the style's font name and weight, and for a character that font lacks, the first font of
// fontconfig's fallback list that has it. Widths come from the fonts' own advances through FreeType and HarfBuzz
// and are cached per code point, so a million comments cost little more than reading their characters.
#include <memory>
#include <string>
#include <string_view>

namespace quorbel {

// The face a libass renderer draws a style's text with, and the family to name in the style so that every libass
// renderer, whatever its own default family, draws that face.
struct DrawnFace {
    std::string family;
    std::string file;  // empty: libass found no font
    int index = 0;     // face index within the file
};

// Asks libass which face it draws the family's Latin and Chinese text with (bold or not). An installed family keeps
// its name; one that is not installed gets the family of the face libass falls back to for Chinese text, when naming
// it brings back the same face. Results are kept for the life of the process.
DrawnFace ResolveDrawnFace(const std::string& fontName, bool bold);

class TextMetrics {
  public:
    // Looks the font up; without any usable font the widths fall back to half an em for ASCII and a whole em for
    // every other character.
    TextMetrics(const std::string& fontName, bool bold);
    // Measures with the given face for every character it has; the rest as above.
    TextMetrics(const std::string& fontName, bool bold, const DrawnFace& face);
    ~TextMetrics();
    TextMetrics(const TextMetrics&) = delete;
    TextMetrics& operator=(const TextMetrics&) = delete;

    // Width in pixels of one line drawn at font size px, where the size is, as in libass, the height of the
    // font's Windows ascent plus descent.
    double Width(std::u16string_view line, double px);
    // The width in ems of the size (see Width) of one code point.
    double Advance(char32_t codePoint);

  private:
    struct Fonts;
    double Measure(char32_t codePoint);

    std::unique_ptr<Fonts> fonts_;
};

}  // namespace quorbel
