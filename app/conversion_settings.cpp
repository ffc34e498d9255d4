// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/conversion_settings.h"

#include <algorithm>
#include <cmath>

namespace quorbel {

// Sets the options for a conversion from the settings record and the requested format. Every
// shared conversion field is copied first, then the spacings and the display time are overwritten
// with checked values.
ConversionOptions ConversionOptionsFrom(const AppSettings& settings, int newFormat) {
    ConversionOptions options;
    static_cast<ConversionFields&>(options) = settings;
    options.newFormat = newFormat;
    // Each spacing is clamped into [kLeastSpacing, kMostSpacing], so an out-of-range setting
    // converts at the nearest bound.
    options.spacingBig = std::clamp(settings.spacingBig, kLeastSpacing, kMostSpacing);
    options.spacingMedium = std::clamp(settings.spacingMedium, kLeastSpacing, kMostSpacing);
    options.spacingSmall = std::clamp(settings.spacingSmall, kLeastSpacing, kMostSpacing);
    // Only a finite, positive display time is clamped. NaN, infinity, zero and negative values
    // pass through unchanged.
    options.displayTime = std::isfinite(settings.displayTime) && settings.displayTime > 0
                              ? ClampDisplayTime(settings.displayTime)
                              : settings.displayTime;
    return options;
}

}  // namespace quorbel
