// SPDX-License-Identifier: GPL-3.0-or-later
// Comment lists and settings that no sane file holds but a damaged or hand-edited one can: each converts without
// undefined behaviour (the sanitizer build aborts on it) and writes a script. Cases found by scripts/fuzz.
#include <gtest/gtest.h>

#include <climits>
#include <limits>

#include "tests/support/convert_fixture.h"

namespace quorbel {
namespace {

using testing::Comment;
using testing::Convert;

TEST(HostileConversion, ExtremeSpacingsAndTimesConvert) {
    struct Case {
        const char* name;
        CommentList list;
        ConversionOptions options;
        size_t events;
    };
    ConversionOptions hugeSpacing;
    hugeSpacing.spacingMedium = INT_MAX;
    ConversionOptions negativeSpacing;
    negativeSpacing.spacingMedium = INT_MIN;
    const std::vector<Case> cases = {
        // The width of " " is 12, of its trimmed (empty) text -spacing: their difference left the int range.
        {"a blank comment with the largest spacing", {Comment(1, u" ")}, hugeSpacing, 1},
        {"a blank comment with the smallest spacing", {Comment(1, u" "), Comment(1, u"ab ")}, negativeSpacing, 2},
    };
    for (Case c : cases) {
        const testing::Conversion conversion = Convert(c.list, c.options);
        EXPECT_EQ(conversion.result, 0) << c.name;
        EXPECT_EQ(conversion.events.size(), c.events) << c.name;
    }
}

}  // namespace
}  // namespace quorbel
