// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/layout_preview.h"

#include <algorithm>
#include <cmath>

#include "convert/comment_list_conversion.h"

namespace quorbel {

namespace {

// Earlier comments are gone by then (the display time is at most 10 s), except static ones, which stay.
constexpr double kLookBack = 30.0;

}  // namespace

PreviewFrame PreviewLayout(const CommentList& sorted, const ConversionOptions& options, double seconds, int width,
                           int height, const std::string& scratchBase) {
    // Compares a record with a time, so lower_bound finds the first record at or after that time
    // in the time-sorted list.
    const auto earlier = [](const CommentRecord& record, double t) { return record.playTime < t; };
    // from..to covers play times from 30 s before `seconds` up to 10 ms past it: at seconds = 100,
    // from 70 up to, but not including, 100.01.
    const auto from = std::lower_bound(sorted.begin(), sorted.end(), seconds - kLookBack, earlier);
    const auto to = std::lower_bound(from, sorted.end(), seconds + 0.01, earlier);
    CommentList shown;
    // Static comments (mode 0) older than the window are taken as well, since they stay on screen;
    // all of them lie before the window in time.
    for (const CommentRecord& record : sorted) {
        if (record.mode == 0 && record.playTime < seconds - kLookBack) {
            shown.push_back(record);
        }
    }
    shown.insert(shown.end(), from, to);
    // Ties in play time keep their order in the list.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const CommentRecord& a, const CommentRecord& b) { return a.playTime < b.playTime; });
    // The scratch file may still hold an earlier script, so it is not drawn when this conversion
    // fails.
    if (!ConvertCommentList(shown, scratchBase, options)) {
        return RenderScriptFrame("", seconds, width, height, kPreviewBackground);
    }
    return RenderScriptFrame(scratchBase + ".ssa", seconds, width, height, kPreviewBackground);
}

bool WritePreviewScript(const CommentList& sorted, const ConversionOptions& options, const std::string& scratchBase) {
    // Converted from a copy: the conversion changes its records in place (a back-off cut shortens
    // them), and sorted stays as given.
    CommentList all = sorted;
    return ConvertCommentList(all, scratchBase, options).Ok();
}

PreviewSize PreviewSizeWithin(const ConversionOptions& options, int width, int height) {
    double stageWidth = 4;
    double stageHeight = 3;
    if (options.layout.readable) {
        const bool set = options.layout.stageWidth > 0 && options.layout.stageHeight > 0;
        stageWidth = set ? options.layout.stageWidth : 1920;
        stageHeight = set ? options.layout.stageHeight : 1080;
    }
    // Wider than the stage's aspect, so the height limits and the width follows: 800 x 400 with a
    // 1920 x 1080 stage gives 800 * 1080 > 400 * 1920, hence 711 x 400.
    if (width * stageHeight > height * stageWidth) {
        return {std::max(1, static_cast<int>(std::lround(height * stageWidth / stageHeight))), height};
    }
    return {width, std::max(1, static_cast<int>(std::lround(width * stageHeight / stageWidth)))};
}

}  // namespace quorbel
