// SPDX-License-Identifier: GPL-3.0-or-later
// A preset file or the defaults file, damaged or hand-edited, picked in the settings dialog's combo box. The
// controls it fills must stay inside their ranges, as sliders keep them.
#include <fuzzer/FuzzedDataProvider.h>
#include <cstdlib>

#include "settings/presets.h"
#include "tests/fuzz/fuzz_scratch.h"

using namespace quorbel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const bool defaultsFile = input.ConsumeBool();
    const std::string bytes = input.ConsumeRemainingBytesAsString();
    fuzz::WriteScratch(defaultsFile ? "default.conf" : "fuzzed.tcfg", bytes);

    ConversionControls controls;
    const AppSettings current;
    if (!ApplyPresetChoice(fuzz::ScratchFolder(), defaultsFile ? 1 : 2, "fuzzed", current, controls))
        return 0;
    for (int spacing : {controls.spacingBig, controls.spacingMedium, controls.spacingSmall}) {
        if (spacing < 0 || spacing > 10)
            std::abort();
    }
    if (controls.displayTimeTenths < 20 || controls.displayTimeTenths > 100)
        std::abort();

    // Saving the controls as a preset and picking it again gives the same controls (after the first save, which
    // turns a lone CR in the font name into a space).
    ConversionControls saved;
    fuzz::WriteScratch("again.tcfg", FormatPresetFile(controls));
    if (!ApplyPresetChoice(fuzz::ScratchFolder(), 2, "again", current, saved))
        std::abort();
    ConversionControls savedAgain;
    fuzz::WriteScratch("again.tcfg", FormatPresetFile(saved));
    if (!ApplyPresetChoice(fuzz::ScratchFolder(), 2, "again", current, savedAgain))
        std::abort();
    if (!(saved == savedAgain) || saved.displayTimeTenths != controls.displayTimeTenths)
        std::abort();
    return 0;
}
