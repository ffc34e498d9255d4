// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/layout_preview.h"

#include <gtest/gtest.h>

#include "tests/support/convert_fixture.h"
#include "tests/support/temp_folder.h"

namespace quorbel {
namespace {

using testing::Comment;

// Pixels that are not the background, in the rows [top, bottom) of the frame.
size_t Drawn(const PreviewFrame& frame, int top, int bottom) {
    // The first pixel is taken as the background, so the frame's top-left corner must be undrawn
    // for the count to hold.
    const uint32_t background = frame.pixels.front();
    size_t drawn = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            drawn += frame.pixels[static_cast<size_t>(y) * frame.width + x] != background ? 1 : 0;
        }
    }
    return drawn;
}

TEST(LayoutPreview, DrawsTheCommentsOnScreenAtTheSecondInEitherLayout) {
    testing::TempFolder folder;
    // A mode-5 comment at 100 s and a mode-4 one at 101 s; at 101.5 both still show, one in the
    // top 40 rows, the other in the bottom 40.
    const CommentList comments = {Comment(100, u"上面的弹幕", 5), Comment(101, u"下面的弹幕", 4)};
    for (const bool readable : {false, true}) {
        SCOPED_TRACE(readable ? "readable" : "classic");
        ConversionOptions options;
        options.layout.readable = readable;
        const std::string scratch = folder.File("preview");
        const PreviewFrame frame = PreviewLayout(comments, options, 101.5, 320, 180, scratch);
        ASSERT_EQ(frame.width, 320);
        ASSERT_EQ(frame.pixels.size(), 320u * 180u);
        EXPECT_GT(Drawn(frame, 0, 40), 50u);     // the top comment
        EXPECT_GT(Drawn(frame, 140, 180), 50u);  // the bottom comment
        // At 200 s both comments are long gone, so no pixel differs from the background.
        const PreviewFrame later = PreviewLayout(comments, options, 200, 320, 180, scratch);
        EXPECT_EQ(Drawn(later, 0, 180), 0u);
    }
}

TEST(LayoutPreview, AnUnreadableScriptGivesTheBackgroundAndABadSizeNothing) {
    // An unreadable script still gives a 16 x 9 frame of the background colour, with full alpha
    // 0xFF added above 0x102030.
    const PreviewFrame frame = RenderScriptFrame("/nonexistent/x.ssa", 1, 16, 9, 0x102030);
    ASSERT_EQ(frame.pixels.size(), 144u);
    EXPECT_EQ(frame.pixels[77], 0xFF102030u);
    EXPECT_TRUE(RenderScriptFrame("/nonexistent/x.ssa", 1, 0, 9, 0).pixels.empty());
}

}  // namespace
}  // namespace quorbel
