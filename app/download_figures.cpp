// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/download_figures.h"

#include <cmath>

#include "text/c_numbers.h"

namespace quorbel {

namespace {

std::string DurationText(double seconds) {
    const long long whole = std::llround(seconds);
    const long long hours = whole / 3600;
    const long long minutes = whole / 60 % 60;
    const long long rest = whole % 60;
    auto twoDigits = [](long long value) { return (value < 10 ? "0" : "") + FormatInt(value); };
    return hours > 0 ? FormatInt(hours) + ":" + twoDigits(minutes) + ":" + twoDigits(rest)
                     : FormatInt(minutes) + ":" + twoDigits(rest);
}

}  // namespace

// The thresholds are binary multiples. For example, 1572864 bytes is 1.5 × 2^20, which gives
// "1.5MB". Gigabytes get two decimals, and plain bytes get none.
std::string ByteCountText(uint64_t bytes) {
    const double value = static_cast<double>(bytes);
    if (bytes >= (1ull << 30)) {
        return FormatFixed(value / (1ull << 30), 2) + "GB";
    }
    if (bytes >= (1ull << 20)) {
        return FormatFixed(value / (1ull << 20), 1) + "MB";
    }
    if (bytes >= (1ull << 10)) {
        return FormatFixed(value / (1ull << 10), 1) + "KB";
    }
    return FormatInt(static_cast<long long>(bytes)) + "B";
}

std::string DownloadFigures(uint64_t bytesDone, int percent, double secondsSoFar) {
    // Rejecting 0 and 100 keeps the division below away from zero, and avoids a zero time left.
    if (bytesDone == 0 || percent <= 0 || percent >= 100) {
        return {};
    }
    // The whole is extrapolated from the share done. For example, 12 MB at 25 % gives 12 × 100 /
    // 25 = 48 MB.
    const uint64_t whole = static_cast<uint64_t>(static_cast<double>(bytesDone) * 100.0 / percent);
    std::string text = ByteCountText(bytesDone) + " / 约" + ByteCountText(whole);
    if (secondsSoFar >= 1.0) {
        // The time left scales the elapsed time by the remaining share over the done share. For
        // example, 30 s at 25 % gives 30 × 75 / 25 = 90 s, shown as "1:30".
        text += "，剩余 " + DurationText(secondsSoFar * (100 - percent) / percent);
    }
    return text;
}

}  // namespace quorbel
