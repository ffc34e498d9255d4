// SPDX-License-Identifier: GPL-3.0-or-later
// The module's table: the only symbol it exports.
#include "convert/text_module.h"

namespace quorbel::text_module {
namespace {

constexpr TextLibrary kLibrary{sizeof(TextLibrary), &ResolveDrawnFace, &OpenFonts,  &Measure,
                               &CloseFonts,         &OpenScript,       &DrawScript, &CloseScript};

}  // namespace
}  // namespace quorbel::text_module

extern "C" __attribute__((visibility("default"))) const void* QuorbelTextLibrary() {
    return &quorbel::text_module::kLibrary;
}
