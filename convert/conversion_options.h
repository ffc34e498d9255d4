// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a conversion takes from the settings (app/conversion_settings.h), plus the comment format and the fixed class
// sizes.
#include <string>

#include "convert/conversion_fields.h"
#include "convert/layout_options.h"
#include "platform/write_limit.h"

namespace quorbel {

struct ConversionOptions : ConversionFields {
    int sizeBig = 37;
    int sizeMedium = 25;
    int sizeSmall = 15;
    int gapBig = 5;
    int gapMedium = 10;
    int gapSmall = 6;
    // The readable layout and the filters; off unless turned on.
    LayoutOptions layout;
    // Where the subtitle file's disk counts as full; none but in the tests.
    WriteLimit disk;
    // The subtitle file is never written through a symlink at its name: set for every name the user did not give
    // (the files a download saves, FILE.ssa beside a comment file converted).
    bool refuseLinks = false;
};

}  // namespace quorbel
