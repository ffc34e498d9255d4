// SPDX-License-Identifier: GPL-3.0-or-later
// A damaged or hand-edited settings file, read over the defaults. What was read must survive the next save.
#include <cstdlib>

#include "settings/settings_file.h"
#include "tests/fuzz/fuzz_scratch.h"

using namespace quorbel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AppSettings read;
    if (LoadSettingsFile(fuzz::WriteScratch("tivok.conf", fuzz::AsText(data, size)), read) != 0)
        return 0;
    if (!UsableDisplayTime(read.displayTime))
        std::abort();

    AppSettings saved;
    if (LoadSettingsFile(fuzz::WriteScratch("tivok.conf", FormatSettingsFile(read)), saved) != 0)
        std::abort();
    AppSettings savedAgain;
    if (LoadSettingsFile(fuzz::WriteScratch("tivok.conf", FormatSettingsFile(saved)), savedAgain) != 0)
        std::abort();
    if (!(saved == savedAgain))
        std::abort();
    return 0;
}
