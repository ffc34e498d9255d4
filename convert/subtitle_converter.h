// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One conversion: the three size classes with their lane tables, the comment list and the output file.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/comment_queue.h"
#include "convert/comment_record.h"
#include "convert/conversion_options.h"
#include "convert/ssa_output.h"

namespace quorbel {

// Screen of the script: 384 units high; renderers derive 512 units of width from that.
inline constexpr int kScreenHeight = 384;
inline constexpr int kScreenWidth = 512;
// A scrolling comment enters with its left edge at trunc(0.7 x 512); its lane frees once its right edge has
// passed that line.
inline constexpr double kEntryLine = 0.7 * kScreenWidth;
inline constexpr int kEntryX = 358;

enum SizeClassIndex { kBig = 0, kMedium = 1, kSmall = 2 };

struct SizeClass {
    const char* name = "";  // also the style name
    int fontSize = 0;
    int spacing = 0;
    int gap = 0;
    int laneCount = 0;
    int lineSlots = 0;
    std::vector<double> scrollFree;   // time from which a new scrolling comment may enter the lane
    std::vector<double> scrollSpeed;  // units per second of the last scrolling comment in the lane
    std::vector<double> fixedEnd;     // time at which the last top or bottom comment in the lane goes away
};

// One non-empty line of a comment and its line position (empty lines further on still take a position).
struct CommentLine {
    std::u16string_view text;
    int number = 0;
    // MeasureTextWidth of the text once `measured`: placing a line asks for it several times.
    int width = 0;
    bool measured = false;
};

struct SubtitleConverter {
    std::array<SizeClass, 3> classes;  // Big, Medium, Small
    double laneDisplayTime = 0.0;      // how long a top or bottom comment keeps its lane
    int scrollModeLimit = 4;           // modes below it (except 0, static) scroll
    int topMode = 5;
    int bottomMode = 4;
    ConversionOptions options;
    CommentList* list = nullptr;
    std::string basePath;  // the output file is basePath + ".ssa"
    SsaOutput output;
    std::string failure;  // why the output could not be written ("Permission denied")

    // Hands out the records in placement order; a test may put another order in its place.
    TimeOrderedQueue timeOrder;
    CommentQueue* queue = &timeOrder;

    // Scratch space reused for every comment.
    std::vector<CommentLine> lines;
    std::u16string eventLine;

    SubtitleConverter() = default;
    SubtitleConverter(const SubtitleConverter&) = delete;
    SubtitleConverter& operator=(const SubtitleConverter&) = delete;
};

// Fills the converter for the list, base path and options, and sets startX 358 and endRight 0 on every record.
void SetUpConverter(SubtitleConverter& converter, CommentList& list, const std::string& basePath,
                    const ConversionOptions& options);
// Closes the output file if it is still open and frees the tables.
void TearDownConverter(SubtitleConverter& converter);

// The class whose font size equals the size, else the nearest one (ties go to Big, then Medium).
int ClassOf(const SubtitleConverter& converter, int size);
// Letter spacing of ClassOf(size); 0 for a size of no class that is smaller than the Medium size ("Compact").
int SpacingOf(const SubtitleConverter& converter, int size);

struct SizeGeometry {
    int laneCount = 0;  // L: lanes of this size on the screen; 0 or less when the size has none
    int lineSlots = 0;  // F: line steps of this size on the screen
};
// The class's lane count and line slots for a class size, else computed from the size and its spacing.
SizeGeometry LaneGeometry(const SubtitleConverter& converter, int size);

// Truncation toward zero into an int, saturating at the int range (NaN gives 0), so that no input is undefined.
inline int TruncToInt(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483647.0) {
        return std::numeric_limits<int>::max();
    }
    if (value <= -2147483648.0) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(value);
}

}  // namespace quorbel
