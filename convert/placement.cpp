// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/placement.h"

#include <cstdint>

#include "convert/scroll_lanes.h"
#include "convert/ssa_writer.h"
#include "convert/text_width.h"
#include "text/c_numbers.h"

namespace quorbel {
namespace {

// A larger font size is not placed at all; PlaceComment returns before it writes anything.
constexpr int kLargestSize = 768;

// The ASCII space and the ideographic space U+3000, the two blanks that count toward an indent.
bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\u3000';
}

// Only the end is trimmed, so a leading indent is still there for LeadingIndent.
std::u16string_view TrimTrailingSpace(std::u16string_view text) {
    while (!text.empty() && IsCSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// A comment of more lines than this is no comment art but an attack: every line past the first few lies below
// the screen, and with one event per line a 4 MB comment would write half a gigabyte. The lines past it are left out.
constexpr size_t kMostLines = 32768;

// Splits at line feeds: leading empty lines take no position, later empty lines take one each. Returns the
// position of the last line (of the first kMostLines).
int SplitLines(std::u16string_view text, std::vector<CommentLine>& lines) {
    lines.clear();
    // Starts at -1 so that the first counted piece gets position 0.
    int n = -1;
    size_t pieceStart = 0;
    for (size_t lf = text.find(u'\n'); lf != std::u16string_view::npos; lf = text.find(u'\n', pieceStart)) {
        const std::u16string_view piece = text.substr(pieceStart, lf - pieceStart);
        // Empty pieces before the first text get no position, while each one after it still
        // counts: "\n\nA\n\nB" puts A at 0 and B at 2.
        if (!piece.empty() || !lines.empty()) {
            ++n;
        }
        if (!piece.empty()) {
            lines.push_back({piece, n});
            // Stops at the cap; the position returned is that of the last line kept.
            if (lines.size() == kMostLines) {
                return n;
            }
        }
        pieceStart = lf + 1;
    }
    // The piece after the last line feed always takes a position, even when it is empty: "A\n"
    // keeps one line and returns 1, while "" keeps none and returns 0.
    ++n;
    if (pieceStart < text.size()) {
        lines.push_back({text.substr(pieceStart), n});
    }
    return n;
}

// Indexed by a class's position in converter.classes, so this order must follow that array's
// order.
constexpr std::u16string_view kStyleNames[] = {u"Big", u"Medium", u"Small"};
constexpr std::u16string_view kCompactStyle = u"Compact";

// The style, lane geometry, widths and times that all events of one comment share; PlaceComment
// fills it before any of the Place functions run.
struct Placement {
    std::u16string_view style;
    int spacing = 0;
    SizeGeometry geometry;
    double h = 0.0;        // lane height
    long long widest = 0;  // W: the widest untrimmed line
    long long trail = 0;   // width of the trailing white space of that line (64 bits: widths saturate)
    SsaTime start;
    SsaTime end;
};

// y of the bottom of line `number` in lane `lane`; the static comments use lane 0's place.
long long LineY(const CommentRecord& record, const Placement& p, int lane, int number) {
    const long long lineOffset = static_cast<long long>(number) * kScreenHeight / p.geometry.lineSlots;
    return static_cast<long long>(TruncToInt(record.fontSize - p.h)) + TruncToInt((lane + 1) * p.h) + lineOffset;
}

void WriteLineEvent(SubtitleConverter& converter, const CommentRecord& record, const Placement& p,
                    const CommentLine& line, long long x1, long long y, long long x2) {
    // Both ends of the move carry the same y, so each event moves only sideways or stays in place.
    WriteEvent(converter, p.start, p.end, p.style, x1, y, x2, y, record.colour, record.fontSize, line.text);
}

void PlaceStatic(SubtitleConverter& converter, const CommentRecord& record, const Placement& p) {
    for (const CommentLine& line : converter.lines) {
        const int w = line.width;
        const int k = LeadingIndent(line.text);
        // x = 256 - (widest - w) / 2 + 1.5 * k * spacing: with widest 200, a line of 100 and an
        // indent of 2 at spacing 1, x = 206 + 3 = 209 before truncation.
        const long long x = TruncToInt(w * 0.5 + (256 - p.widest * 0.5) + 1.5 * k * p.spacing);
        WriteLineEvent(converter, record, p, line, x, LineY(record, p, 0, line.number), x);
    }
}

void PlaceScrolling(SubtitleConverter& converter, CommentRecord& record, Placement& p, int lastLine) {
    int lane = 0;
    // Only a comment whose last line sits at position 0 looks for a free lane and may be cut by
    // back-off; a comment of more lines runs in lane 0.
    if (lastLine == 0) {
        const int firstWidth = converter.lines.front().width;
        const ScrollLaneChoice choice = FindScrollLaneOfWidth(converter, record, firstWidth);
        lane = choice.lane;
        if (choice.cut != -1 && SplitForBackoffOfWidth(converter, record, lane, choice.cut, choice.savedFree,
                                                       choice.savedSpeed, firstWidth)) {
            // A cut shortened the duration, so the end time is formatted again; if that fails, the
            // comment writes no events.
            if (!FormatSsaTime(record.playTime + record.duration, p.end)) {
                return;
            }
        }
    }
    // The end point comes from endRight less the widest line's width, plus half of that line's
    // trailing blank width. With endRight 0, widest 300, trail 20 and a line of 100, x2 = 50 - 300
    // + 10 = -240.
    const long long endLeft = static_cast<long long>(record.endRight) - p.widest;
    for (const CommentLine& line : converter.lines) {
        const int w = line.width;
        const long long x1 = TruncToInt(w * 0.5 + record.startX);
        const long long x2 = TruncToInt(w * 0.5 + static_cast<double>(endLeft) + p.trail * 0.5);
        WriteLineEvent(converter, record, p, line, x1, LineY(record, p, lane, line.number), x2);
    }
    // The lanes are marked once all the lines are written, with the lane chosen above.
    MarkScrollLanes(converter, lane, converter.lines, record);
}

void PlaceFixed(SubtitleConverter& converter, const CommentRecord& record, const Placement& p, int lastLine, bool top) {
    int lane = 0;
    // As with scrolling, only a comment whose last line is at position 0 searches for a free top
    // or bottom lane.
    if (lastLine == 0) {
        lane = top ? FindTopLane(converter, record.playTime, record.fontSize)
                   : FindBottomLane(converter, record.playTime, record.fontSize);
    }
    for (const CommentLine& line : converter.lines) {
        const int w = line.width;
        // As for static comments but without the indent: a line as wide as the widest sits at x
        // 256.
        const long long x = TruncToInt(w * 0.5 + 256 - p.widest * 0.5);
        WriteLineEvent(converter, record, p, line, x, LineY(record, p, lane, line.number), x);
    }
    MarkFixedLanes(converter, lane, converter.lines, record.fontSize, record.playTime);
}

}  // namespace

// Counts positions i at which both i and i + 1 are blank: three leading spaces give 2, while one
// space gives 0.
int LeadingIndent(std::u16string_view text) {
    int count = 0;
    while (static_cast<size_t>(count) + 1 < text.size() && IsBlank(text[count]) && IsBlank(text[count + 1])) {
        ++count;
    }
    return count;
}

void PlaceComment(SubtitleConverter& converter, CommentRecord& record) {
    const int size = record.fontSize;
    // Checked first, so that the lane arithmetic below never sees a zero, negative or oversized
    // size.
    if (size <= 0 || size > kLargestSize) {
        return;
    }
    // Mode 0 is static, modes below scrollModeLimit scroll, and then come the top and the bottom
    // modes; a mode of no kind fails the test below and is dropped.
    const bool isStatic = record.mode == 0;
    const bool scrolling = !isStatic && record.mode < converter.scrollModeLimit;
    const bool top = !isStatic && !scrolling && record.mode == converter.topMode;
    const bool bottom = !isStatic && !scrolling && !top && record.mode == converter.bottomMode;
    if (!isStatic && !(scrolling && converter.options.convertScrolling) && !(top && converter.options.convertTop) &&
        !(bottom && converter.options.convertBottom)) {
        return;
    }

    Placement p;
    const SizeClass& big = converter.classes[kBig];
    const SizeClass& small = converter.classes[kSmall];
    const SizeClass& medium = converter.classes[kMedium];
    // Sizes are matched big, small, medium in turn, so when two classes share a size, the earlier
    // one in that order wins.
    const SizeClass* exact = size == big.fontSize      ? &big
                             : size == small.fontSize  ? &small
                             : size == medium.fontSize ? &medium
                                                       : nullptr;
    if (exact) {
        p.style = kStyleNames[exact - converter.classes.data()];
        p.spacing = exact->spacing;
        p.geometry = {exact->laneCount, exact->lineSlots};
    } else {
        const int nearest = ClassOf(converter, size);
        p.style = kStyleNames[nearest];
        p.spacing = converter.classes[nearest].spacing;
        if (size < medium.fontSize) {
            p.style = kCompactStyle;
            p.spacing = 0;
        }
        p.geometry = LaneGeometry(converter, size);
    }
    // A size whose lanes would not fit on the screen has no meaningful place.
    if (p.geometry.laneCount <= 0 || p.geometry.lineSlots <= 0) {
        return;
    }
    // The screen is split evenly among the lanes and the height is kept fractional; LineY
    // truncates it later.
    p.h = static_cast<double>(kScreenHeight) / p.geometry.laneCount;
    // Both times are formatted before any splitting, so a time that cannot be written leaves
    // converter.lines and the lanes untouched.
    if (!FormatSsaTime(record.playTime, p.start) || !FormatSsaTime(record.playTime + record.duration, p.end)) {
        return;
    }

    std::vector<CommentLine>& lines = converter.lines;
    // converter.lines is reused for every comment; SplitLines clears it first.
    const int lastLine = SplitLines(record.text, lines);
    for (CommentLine& line : lines) {
        // Each line is measured untrimmed, and measured again only when trailing space was cut.
        // The first strictly widest untrimmed line sets widest, and trail holds its trailing-space
        // width: 120 untrimmed and 100 trimmed give a trail of 20.
        const int w = MeasureTextWidth(converter, size, line.text);
        const std::u16string_view trimmed = TrimTrailingSpace(line.text);
        line.width = trimmed.size() == line.text.size() ? w : MeasureTextWidth(converter, size, trimmed);
        line.measured = true;
        line.text = trimmed;
        if (w > p.widest) {
            p.widest = w;
            p.trail = static_cast<long long>(w) - line.width;
        }
    }
    // Effects-only drops plain white one-line comments that are static or scrolling.
    const bool keep = !(converter.options.effectsOnly && record.mode < converter.scrollModeLimit && lines.size() == 1 &&
                        record.colour == 0xFFFFFF);
    // Empty when the text held no non-empty line, such as "" or only line feeds.
    if (lines.empty() || !keep) {
        return;
    }
    if (isStatic) {
        PlaceStatic(converter, record, p);
    } else if (scrolling) {
        PlaceScrolling(converter, record, p, lastLine);
    } else {
        PlaceFixed(converter, record, p, lastLine, top);
    }
}

}  // namespace quorbel
