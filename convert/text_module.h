// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the files of the text module (quorbel-text.so) give its table (convert/text_library.h); nothing outside the
// module calls them.
#include <string>

#include "convert/text_library.h"

namespace quorbel::text_module {

DrawnFace ResolveDrawnFace(const std::string& fontName, bool bold);
void* OpenFonts(const std::string& fontName, bool bold, const DrawnFace* face);
double Measure(void* fonts, char32_t codePoint);
void CloseFonts(void* fonts);

void* OpenScript(const std::string& path, int width, int height);
void DrawScript(void* script, long long milliseconds, PreviewFrame& frame);
void CloseScript(void* script);

}  // namespace quorbel::text_module
