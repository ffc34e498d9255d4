// SPDX-License-Identifier: GPL-3.0-or-later
// Comment lists as a comment file can give them (any time, size, colour, mode and text) converted with settings as
// a settings file can hold them (any spacing, any usable display time), written to a real subtitle file.
#include <fuzzer/FuzzedDataProvider.h>
#include <cmath>
#include <limits>

#include "convert/comment_list_conversion.h"
#include "convert/comment_record.h"
#include "settings/settings_file.h"
#include "tests/fuzz/fuzz_scratch.h"

using namespace quorbel;

namespace {

// Draws a play time for one record: one choice in ten is any double, one in ten is taken from kOdd
// (NaN, both infinities, negative zero, huge and tiny values), and the other eight are plain times
// from 0 to 600, so most lists still look like real comment lists.
double PlayTime(FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange(0, 9)) {
        case 0:
            return input.ConsumeFloatingPoint<double>();
        case 1: {
            static const double kOdd[] = {std::numeric_limits<double>::quiet_NaN(),
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(),
                                          -0.0,
                                          1e300,
                                          -1e300,
                                          2147483648.0,
                                          86400000.0,
                                          -1.0,
                                          std::numeric_limits<double>::denorm_min()};
            // The index runs from 0 to std::size(kOdd) - 1, so every one of the ten entries can be
            // drawn and none past the end.
            return kOdd[input.ConsumeIntegralInRange<size_t>(0, std::size(kOdd) - 1)];
        }
        default:
            return input.ConsumeFloatingPointInRange(0.0, 600.0);
    }
}

// Half the time gives a value from the usual range, otherwise any int32; for example
// SmallOrAny(input, 0, 10) may give 7 or -2147483648, so the conversion also meets negative and
// extreme sizes, modes and spacings.
int32_t SmallOrAny(FuzzedDataProvider& input, int32_t low, int32_t high) {
    return input.ConsumeBool() ? input.ConsumeIntegralInRange(low, high) : input.ConsumeIntegral<int32_t>();
}

// Builds up to 40 pieces of text and stops early once the input runs dry. Case 3 adds two units,
// so a text can reach 80 UTF-16 units.
std::u16string Text(FuzzedDataProvider& input) {
    std::u16string text;
    const size_t length = input.ConsumeIntegralInRange<size_t>(0, 40);
    for (size_t i = 0; i < length && input.remaining_bytes() > 0; ++i) {
        switch (input.ConsumeIntegralInRange(0, 5)) {
            case 0:
                text += u'\n';
                break;
            case 1:
                text += u'\r';
                break;
            case 2:
                // Any 16-bit unit, including NUL, control characters and halves of surrogate
                // pairs.
                text += static_cast<char16_t>(input.ConsumeIntegral<uint16_t>());
                break;  // lone surrogates too
            case 3:
                text += u"{\\";
                break;  // override marks of the script
            default:
                // Printable ASCII from space to tilde.
                text += static_cast<char16_t>(input.ConsumeIntegralInRange<int>(0x20, 0x7E));
                break;
        }
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    ConversionOptions options;
    // Each switch is drawn as 0 or 1, so every combination of conversions and formats is reached.
    options.convertScrolling = input.ConsumeIntegralInRange(0, 1);
    options.convertBottom = input.ConsumeIntegralInRange(0, 1);
    options.convertTop = input.ConsumeIntegralInRange(0, 1);
    options.effectsOnly = input.ConsumeIntegralInRange(0, 1);
    options.scrollBackoff = input.ConsumeIntegralInRange(0, 1);
    options.newFormat = input.ConsumeIntegralInRange(0, 1);
    // The spacings may fall outside 0 to 10, as a hand-edited settings file may hold them.
    options.spacingBig = SmallOrAny(input, 0, 10);
    options.spacingMedium = SmallOrAny(input, 0, 10);
    options.spacingSmall = SmallOrAny(input, 0, 10);
    // Any time a settings file can hold; the loader refuses the rest.
    const double displayTime = input.ConsumeBool() ? input.ConsumeFloatingPointInRange(0.1, 20.0)
                                                   : std::fabs(input.ConsumeFloatingPoint<double>());
    // Only a time that UsableDisplayTime accepts reaches the options; any other falls back to 3.0.
    options.displayTime = UsableDisplayTime(displayTime) ? displayTime : 3.0;
    options.fontName = input.ConsumeRandomLengthString(32);

    CommentList list;
    // Up to 300 records, fewer when the bytes run out first.
    const size_t count = input.ConsumeIntegralInRange<size_t>(0, 300);
    for (size_t i = 0; i < count && input.remaining_bytes() > 0; ++i) {
        CommentRecord& record = list.emplace_back();
        record.playTime = PlayTime(input);
        record.fontSize = SmallOrAny(input, 10, 40);
        // The colour starts as any 32-bit value and is passed through SwapRedBlue before it is
        // stored.
        record.colour = SwapRedBlue(input.ConsumeIntegral<int32_t>());
        record.mode = SmallOrAny(input, 0, 8);
        record.text = Text(input);
        // Mode 0 gets a duration of 86400000.0; every other mode, including a negative one from
        // SmallOrAny, gets the display time.
        record.duration = record.mode != 0 ? options.displayTime : 86400000.0;
    }
    // The list is sorted before conversion, so the sort also meets NaN, infinite and negative
    // times.
    SortCommentsByTime(list);
    // The result is ignored: the target checks only that a hostile list and hostile settings do
    // not crash the conversion. Each run overwrites the same comments.xml.
    static_cast<void>(ConvertCommentList(list, fuzz::ScratchFolder() + "/comments.xml", options));
    return 0;
}
