/*
 * Builds one conversion's options from the saved settings by copying each shared field. The
 * comment format comes from the caller instead, and the class sizes, gaps, layout, disk limit and
 * link refusal keep their defaults.
 */
#include "convert/conversion_options.h"

namespace quorbel {

ConversionOptions ConversionOptionsFrom(const AppSettings& settings, int newFormat) {
    ConversionOptions options;
    options.convertScrolling = settings.convertScrolling;
    options.convertBottom = settings.convertBottom;
    options.convertTop = settings.convertTop;
    options.effectsOnly = settings.effectsOnly;
    options.scrollBackoff = settings.scrollBackoff;
    options.newFormat = newFormat;
    options.spacingBig = settings.spacingBig;
    options.spacingMedium = settings.spacingMedium;
    options.spacingSmall = settings.spacingSmall;
    options.displayTime = settings.displayTime;
    options.fontName = settings.fontName;
    return options;
}

}  // namespace quorbel
