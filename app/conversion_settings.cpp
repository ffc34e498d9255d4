#include "app/conversion_settings.h"

#include <algorithm>
#include <cmath>

namespace quorbel {

ConversionOptions ConversionOptionsFrom(const AppSettings& settings, int newFormat) {
    ConversionOptions options;
    options.convertScrolling = settings.convertScrolling;
    options.convertBottom = settings.convertBottom;
    options.convertTop = settings.convertTop;
    options.effectsOnly = settings.effectsOnly;
    options.scrollBackoff = settings.scrollBackoff;
    options.newFormat = newFormat;
    options.spacingBig = std::clamp(settings.spacingBig, kLeastSpacing, kMostSpacing);
    options.spacingMedium = std::clamp(settings.spacingMedium, kLeastSpacing, kMostSpacing);
    options.spacingSmall = std::clamp(settings.spacingSmall, kLeastSpacing, kMostSpacing);
    options.displayTime = std::isfinite(settings.displayTime) && settings.displayTime > 0
                              ? ClampDisplayTime(settings.displayTime)
                              : settings.displayTime;
    options.fontName = settings.fontName;
    return options;
}

}  // namespace quorbel
