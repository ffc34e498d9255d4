// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/download_figures.h"

#include <gtest/gtest.h>

namespace quorbel {
namespace {

TEST(DownloadFigures, EstimatesTheWholeAndTheTimeLeftFromTheBar) {
    const struct {
        uint64_t bytes;
        int percent;
        double seconds;
        const char* text;
    } cases[] = {
        {0, 10, 5, ""},                    // nothing yet
        {4096, 0, 5, ""},                  // the bar has not moved
        {4096, 100, 5, ""},                // done
        {4096, -3, 5, ""},                 // a bar reset below zero
        {512, 50, 0.5, "512B / 约1.0KB"},  // too soon for a pace
        {25 << 20, 25, 10, "25.0MB / 约100.0MB，剩余 0:30"},
        {3 << 20, 1, 120, "3.0MB / 约300.0MB，剩余 3:18:00"},
        {1536ull << 20, 75, 3, "1.50GB / 约2.00GB，剩余 0:01"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DownloadFigures(c.bytes, c.percent, c.seconds), c.text) << c.bytes << " " << c.percent;
    }
}

}  // namespace
}  // namespace quorbel
