// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/layout_flags.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <string_view>

namespace quorbel {

// Printed into quorbel-get's usage text through its %s, so each entry keeps the two-space indent
// and the option column used there.
const char kLayoutFlagsHelp[] =
    "  --layout classic|readable  the comment layout (classic: as always; readable: real font widths,\n"
    "                     lanes that never overrun, a script of the stage's resolution)\n"
    "  --stage WxH        readable: the stage (PlayResX x PlayResY), 1920x1080 unless given (downloads\n"
    "                     and the window take the size of the video saved beside the comment file)\n"
    "  --font-scale F     readable: a size-25 comment is stage height / 28 times F high (0.25 to 4)\n"
    "  --scroll-area A    readable: share of the height for scrolling comments (0 to 1, default 1)\n"
    "  --bottom-margin M  readable: share of the height kept free at the bottom (0 to 0.5, default 0)\n"
    "  --when-full wait|drop|overlap\n"
    "                     readable: what a comment does when no lane is free (default wait)\n"
    "  --max-delay S      readable: seconds a comment may wait for a lane (default 2)\n"
    "  --scroll-time S    readable: seconds a scrolling comment takes to cross the stage (1 to 60; default\n"
    "                     the display time, at least 5)\n"
    "  --max-on-screen N  readable: at most N comments on screen at once (default: as many as fit)\n"
    "  --opacity O        readable: 0 transparent to 1 opaque (default 1)\n"
    "  --outline PX       readable: outline width in stage pixels (default 2)\n"
    "  --bold, --no-bold  readable: bold text or not (default bold)\n"
    "  --block-words FILE leave out comments containing any word of FILE (one a line)\n"
    "  --block-regex FILE leave out comments matching any RE2 pattern of FILE (one a line)\n"
    "  --merge-repeats S  show the same text again within S seconds once, with its count\n";

namespace {

bool ReadNumber(std::string_view text, double low, double high, double& out) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value) || value < low || value > high) {
        return false;
    }
    out = value;
    return true;
}

// Splits at the first x or X, and each side must be a whole int from 16 to 16384: "1920x1080"
// gives 1920 and 1080, while "x1080" or "1920x" fail because from_chars reads nothing on an empty
// side; width and height change only on success.
bool ReadStage(std::string_view text, int& width, int& height) {
    const size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) {
        return false;
    }
    int w = 0;
    int h = 0;
    const auto a = std::from_chars(text.data(), text.data() + x, w);
    const auto b = std::from_chars(text.data() + x + 1, text.data() + text.size(), h);
    if (a.ec != std::errc() || a.ptr != text.data() + x || b.ec != std::errc() || b.ptr != text.data() + text.size() ||
        w < 16 || h < 16 || w > 16384 || h > 16384) {
        return false;
    }
    width = w;
    height = h;
    return true;
}

}  // namespace

// Returns kNotMine for any flag it does not know, leaving i alone so the caller can try its own
// options; when a flag takes a value, i is moved onto that value so the caller's loop steps past
// it.
FlagResult ParseLayoutFlag(int argc, char** argv, int& i, LayoutOptions& o, std::string& problem) {
    const std::string_view flag = argv[i];
    if (flag == "--bold" || flag == "--no-bold") {
        o.bold = flag == "--bold";
        return FlagResult::kTaken;
    }
    // maxOnScreen is an int, but the table below points at doubles, so the value is read into this
    // double and written back only after the whole-number check.
    double cap = o.maxOnScreen;
    struct Number {
        std::string_view flag;
        double* into;
        double low, high;
        const char* range;
    };
    const Number numbers[] = {
        {"--font-scale", &o.fontScale, 0.25, 4.0, "a number from 0.25 to 4"},
        {"--scroll-area", &o.scrollArea, 0.0, 1.0, "a share from 0 to 1"},
        {"--bottom-margin", &o.bottomMargin, 0.0, 0.5, "a share from 0 to 0.5"},
        {"--max-delay", &o.maxDelay, 0.0, 60.0, "seconds from 0 to 60"},
        {"--scroll-time", &o.scrollTime, 1.0, 60.0, "seconds from 1 to 60"},
        {"--max-on-screen", &cap, 1.0, 100000.0, "a whole number from 1 to 100000"},
        {"--opacity", &o.opacity, 0.0, 1.0, "a number from 0 to 1"},
        {"--outline", &o.outline, 0.0, 20.0, "pixels from 0 to 20"},
        {"--merge-repeats", &o.mergeRepeats, 0.0, 3600.0, "seconds from 0 to 3600"},
    };
    // Whether the flag takes a value is settled before argv[i + 1] is looked at, so a flag that is
    // not ours never consumes the next argument.
    const bool takesValue =
        flag == "--layout" || flag == "--stage" || flag == "--when-full" || flag == "--block-words" ||
        flag == "--block-regex" ||
        std::any_of(std::begin(numbers), std::end(numbers), [&](const Number& n) { return n.flag == flag; });
    if (!takesValue) {
        return FlagResult::kNotMine;
    }
    if (i + 1 >= argc) {
        problem = std::string(flag) + " needs a value";
        return FlagResult::kBad;
    }
    const std::string value = argv[++i];
    for (const Number& n : numbers) {
        if (n.flag == flag) {
            // For --max-on-screen, a value such as 2.5 passes the range check but is refused here;
            // cap has been overwritten by then, but kBad returns before maxOnScreen changes.
            if (!ReadNumber(value, n.low, n.high, *n.into) || (n.into == &cap && cap != std::floor(cap))) {
                problem = std::string(flag) + " needs " + n.range;
                return FlagResult::kBad;
            }
            // This runs after every numeric flag; for flags other than --max-on-screen, cap still
            // holds the earlier maxOnScreen, so the same value is written back.
            o.maxOnScreen = static_cast<int>(cap);
            return FlagResult::kTaken;
        }
    }
    if (flag == "--layout") {
        if (value != "classic" && value != "readable") {
            problem = "--layout needs classic or readable";
            return FlagResult::kBad;
        }
        o.readable = value == "readable";
    } else if (flag == "--stage") {
        if (!ReadStage(value, o.stageWidth, o.stageHeight)) {
            problem = "--stage needs WIDTHxHEIGHT, each from 16 to 16384, as in 1920x1080";
            return FlagResult::kBad;
        }
    } else if (flag == "--when-full") {
        if (!ParseWhenFull(value, o.whenFull)) {
            problem = "--when-full needs wait, drop or overlap";
            return FlagResult::kBad;
        }
    } else if (value.empty()) {
        problem = std::string(flag) + " needs a file";
        return FlagResult::kBad;
    } else if (flag == "--block-words") {
        o.blockWordsFile = value;
    } else {
        o.blockRegexFile = value;
    }
    return FlagResult::kTaken;
}

}  // namespace quorbel
