// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings a conversion takes: declared once, for the settings record that keeps them and for the options a
// conversion receives.
#include <algorithm>
#include <string>

namespace quorbel {

struct ConversionFields {
    int convertScrolling = 1;
    int convertBottom = 1;
    int convertTop = 1;
    int effectsOnly = 0;
    int newFormat = 1;  // 1: comment files are in the current format, 0: the old one
    int scrollBackoff = 1;
    std::string fontName = "宋体";
    int spacingBig = 2;
    int spacingMedium = 1;
    int spacingSmall = 1;
    double displayTime = 3.0;  // seconds

    bool operator==(const ConversionFields&) const = default;
};

// The ranges in which the conversion takes the letter spacings and the display time (the dialog offers spacings of
// 0 to 10); a value outside takes the nearest in range. Past them a value only overflows the layout's arithmetic.
inline constexpr int kLeastSpacing = 0;
inline constexpr int kMostSpacing = 10;
inline constexpr double kLeastDisplayTime = 0.1;
inline constexpr double kMostDisplayTime = 3600.0;

// The nearest display time in range, for a positive finite number of seconds.
inline double ClampDisplayTime(double seconds) {
    return std::clamp(seconds, kLeastDisplayTime, kMostDisplayTime);
}

}  // namespace quorbel
