// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/readable_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

#include "convert/ass_text.h"
#include "convert/readable_lanes.h"
#include "convert/ssa_output.h"
#include "convert/text_metrics.h"
#include "platform/cancel_flag.h"
#include "text/encoding.h"

namespace quorbel {
namespace {

// Used only when the options do not give both a positive width and a positive height;
// ReadableGeometryFor then takes both values from here, never one from each.
constexpr int kDefaultWidth = 1920;
constexpr int kDefaultHeight = 1080;
// The comment size drawn at the style's own font size: ReadableGeometryFor makes this size come
// out at normalPixels, and AppendEventStart adds \fs only for other sizes.
constexpr int kNormalSize = 25;
// WriteReadableScript skips comments above this size, as well as sizes of zero or less.
constexpr int kLargestSize = 768;
// A normal comment's font is at least this share of the stage height.
constexpr double kNormalShare = 1.0 / 28;

// Fills reserved room of the output in place; the same calls serve a string for an event too long for a block.
struct Units {
    // Next free unit. push_back writes without any bound, so the caller must first reserve room
    // for everything appended, as WriteReadableScript does with Reserve.
    char16_t* at;
    void push_back(char16_t c) { *at++ = c; }
};

template <typename Out>
void AppendAscii(Out& out, std::string_view text) {
    for (char c : text) {
        // The cast through unsigned char maps bytes above 0x7F to units 0x80 to 0xFF instead of
        // sign-extending them.
        out.push_back(static_cast<unsigned char>(c));
    }
}

template <typename Out>
void AppendNumber(Out& out, long long value) {
    // A long long has at most 19 digits plus a sign, so to_chars always fits here.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    AppendAscii(out, std::string_view(digits, static_cast<size_t>(end - digits)));
}

// Two decimals at most, trailing zeros dropped, in the C locale's form.
template <typename Out>
void AppendDecimal(Out& out, double value) {
    // Rounds once to hundredths, half away from zero: 2.5 gives 250 and prints "2.5", 0.25 prints
    // "0.25", 2 prints "2", and -0.004 rounds to 0 and prints "0" with no minus sign.
    const long long hundredths = std::llround(value * 100);
    if (hundredths < 0) {
        out.push_back(u'-');
    }
    const long long magnitude = std::llabs(hundredths);
    AppendNumber(out, magnitude / 100);
    if (const long long fraction = magnitude % 100; fraction != 0) {
        out.push_back(u'.');
        out.push_back(static_cast<char16_t>(u'0' + fraction / 10));
        if (fraction % 10 != 0) {
            out.push_back(static_cast<char16_t>(u'0' + fraction % 10));
        }
    }
}

template <typename Out>
void AppendHex2(Out& out, unsigned value) {
    static const char16_t kDigits[] = u"0123456789ABCDEF";
    out.push_back(kDigits[(value >> 4) & 0xF]);
    out.push_back(kDigits[value & 0xF]);
}

// H:MM:SS.CC from hundredths of a second.
template <typename Out>
void AppendTime(Out& out, long long hundredths) {
    // Negative times are written as 0:00:00.00.
    hundredths = std::max(hundredths, 0LL);
    // Hours take as many digits as needed. For example, 366125 hundredths gives 1 hour, 366125 /
    // 6000 % 60 = 1 minute, 3661 % 60 = 1 second and 25 hundredths, written "1:01:01.25".
    AppendNumber(out, hundredths / 360000);
    // Writes two digits, so it expects 0 to 99, which the % 60 and % 100 above guarantee.
    const auto two = [&out](long long v) {
        out.push_back(static_cast<char16_t>(u'0' + v / 10));
        out.push_back(static_cast<char16_t>(u'0' + v % 10));
    };
    out.push_back(u':');
    two(hundredths / 6000 % 60);
    out.push_back(u':');
    two(hundredths / 100 % 60);
    out.push_back(u'.');
    two(hundredths % 100);
}

// kNone means the comment is skipped.
enum class Kind { kScroll, kTop, kBottom, kNone };

// The layout's kind of a comment; static comments (mode 0) stand at the top for the display time.
Kind KindOf(const CommentRecord& record, const ConversionOptions& options) {
    // The mode numbers depend on the format. New format: modes below 4 scroll, 5 is top, 4 is
    // bottom. Old format: below 2 scroll, 3 is top, 2 is bottom.
    const int scrollLimit = options.newFormat ? 4 : 2;
    const int topMode = options.newFormat ? 5 : 3;
    const int bottomMode = options.newFormat ? 4 : 2;
    // Checked first because mode 0 is also below scrollLimit and would otherwise be taken as
    // scrolling.
    if (record.mode == 0) {
        return options.convertTop ? Kind::kTop : Kind::kNone;
    }
    if (record.mode < scrollLimit) {
        return options.convertScrolling ? Kind::kScroll : Kind::kNone;
    }
    if (record.mode == topMode) {
        return options.convertTop ? Kind::kTop : Kind::kNone;
    }
    if (record.mode == bottomMode) {
        return options.convertBottom ? Kind::kBottom : Kind::kNone;
    }
    return Kind::kNone;
}

// Builds the whole header in the reused `line` and writes it in one call, before any event.
void WriteHeader(SsaOutput& output, std::u16string& line, const std::string& basePath, const ConversionOptions& options,
                 const ReadableGeometry& g, const std::string& family) {
    const LayoutOptions& layout = options.layout;
    line.clear();
    line += u"\uFEFF[Script Info]\r\nTitle: ";
    AppendUtf8AsUtf16(basePath, line);
    // PlayRes equals the stage, so every event position and the lane geometry are in the same
    // pixels.
    AppendAscii(line, "\r\nScriptType: v4.00+\r\nWrapStyle: 2\r\nScaledBorderAndShadow: yes\r\nPlayResX: ");
    AppendNumber(line, g.stageWidth);
    AppendAscii(line, "\r\nPlayResY: ");
    AppendNumber(line, g.stageHeight);
    AppendAscii(line, "\r\nYCbCr Matrix: None\r\n\r\n[V4+ Styles]\r\n");
    AppendAscii(line,
                "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
                "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, "
                "Alignment, MarginL, MarginR, MarginV, Encoding\r\n");
    // Alpha 00 is opaque in the script's colours.
    const unsigned alpha = static_cast<unsigned>(std::lround((1.0 - std::clamp(layout.opacity, 0.0, 1.0)) * 255));
    // Writes alpha, then the three bytes of `bgr` from highest to lowest. For example, opacity 0.5
    // gives alpha lround(127.5) = 128, written "80".
    const auto colour = [&](unsigned bgr) {
        AppendAscii(line, "&H");
        AppendHex2(line, alpha);
        AppendHex2(line, (bgr >> 16) & 0xFF);
        AppendHex2(line, (bgr >> 8) & 0xFF);
        AppendHex2(line, bgr & 0xFF);
    };
    AppendAscii(line, "Style: Danmaku,");
    AppendUtf8AsUtf16(family, line);
    line.push_back(u',');
    // The style's size is normalPixels. On a 1080-high stage at font scale 1 that is 1080 / 28 =
    // 38.57.
    AppendDecimal(line, kNormalSize * g.pixelsPerSize);
    line.push_back(u',');
    colour(0xFFFFFF);
    line.push_back(u',');
    colour(0xFFFFFF);
    line.push_back(u',');
    colour(0x000000);
    line.push_back(u',');
    colour(0x000000);
    // -1 is the script's value for true.
    AppendAscii(line, layout.bold ? ",-1" : ",0");
    AppendAscii(line, ",0,0,0,100,100,0,0,1,");
    AppendDecimal(line, std::max(layout.outline, 0.0));
    // Alignment 7 places text by its top-left corner, so a \move point is the comment's left edge
    // at the top of its lane. Standing events override this with \an8.
    AppendAscii(line, ",0,7,0,0,0,1\r\n\r\n[Events]\r\n");
    AppendAscii(line, "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n");
    output.Write(line);
}

// One kept comment's event, up to its text.
struct Event {
    // start and shown are in hundredths; shown is how long the event lasts, not when it ends.
    long long start = 0;  // hundredths
    long long shown = 0;
    bool scrolling = false;
    int stageWidth = 0;
    long long y = 0;
    long long width = 0;
    uint32_t colour = 0;
    int fontSize = 0;
    double pixels = 0;
};

template <typename Out>
void AppendEventStart(Out& line, const Event& e) {
    AppendAscii(line, "Dialogue: 0,");
    AppendTime(line, e.start);
    line.push_back(u',');
    AppendTime(line, e.start + e.shown);
    AppendAscii(line, ",Danmaku,,0,0,0,,{");
    // Moves from x = stageWidth, where the left edge touches the right of the stage, to x =
    // -width, where the right edge has left. That is stageWidth + width pixels in `shown`, the
    // same distance ReadableLanes::Scroll divides by.
    if (e.scrolling) {
        AppendAscii(line, "\\move(");
        AppendNumber(line, e.stageWidth);
        line.push_back(u',');
        AppendNumber(line, e.y);
        line.push_back(u',');
        AppendNumber(line, -e.width);
        line.push_back(u',');
        AppendNumber(line, e.y);
        line.push_back(u')');
    } else {
        // Top-centre anchoring at the middle of the stage, matching the centred place that
        // ReadableLanes::Fixed assumes.
        AppendAscii(line, "\\an8\\pos(");
        AppendNumber(line, e.stageWidth / 2);
        line.push_back(u',');
        AppendNumber(line, e.y);
        line.push_back(u')');
    }
    // White matches the style's primary colour, so it needs no override.
    if (e.colour != 0xFFFFFF) {
        AppendAscii(line, "\\c&H");
        AppendHex2(line, (e.colour >> 16) & 0xFF);
        AppendHex2(line, (e.colour >> 8) & 0xFF);
        AppendHex2(line, e.colour & 0xFF);
        line.push_back(u'&');
    }
    if (e.fontSize != kNormalSize) {
        AppendAscii(line, "\\fs");
        AppendDecimal(line, e.pixels);
    }
    line.push_back(u'}');
}

}  // namespace

// A positive finite scroll time from the options wins, capped at an hour. Otherwise the display
// time is clamped to the range from kLeastScrollTime to 3600, and an infinite or NaN display time
// gives kLeastScrollTime.
double ScrollTimeOf(const LayoutOptions& layout, double displayTime) {
    if (layout.scrollTime > 0 && std::isfinite(layout.scrollTime)) {
        return std::min(layout.scrollTime, 3600.0);
    }
    return std::isfinite(displayTime) ? std::clamp(displayTime, kLeastScrollTime, 3600.0) : kLeastScrollTime;
}

ReadableGeometry ReadableGeometryFor(const LayoutOptions& layout) {
    ReadableGeometry g;
    if (layout.stageWidth > 0 && layout.stageHeight > 0) {
        g.stageWidth = layout.stageWidth;
        g.stageHeight = layout.stageHeight;
    } else {
        g.stageWidth = kDefaultWidth;
        g.stageHeight = kDefaultHeight;
    }
    // Example: height 1080 and font scale 1 give normalPixels 38.571, pixelsPerSize 1.543, laneGap
    // max(2, 4) = 4, laneHeight 39 + 4 = 43 and scrollGap 19.
    const double normalPixels = g.stageHeight * kNormalShare * std::clamp(layout.fontScale, 0.25, 4.0);
    g.pixelsPerSize = normalPixels / kNormalSize;
    g.laneGap = std::max(2.0, std::round(normalPixels * 0.1));
    g.laneHeight = std::ceil(normalPixels) + g.laneGap;
    g.scrollGap = std::round(normalPixels * 0.5);
    const double usable = g.stageHeight * (1.0 - std::clamp(layout.bottomMargin, 0.0, 0.5));
    // Only whole lanes count. With bottom margin 0.1, usable is 972, giving 22 fixed lanes; scroll
    // area 0.5 gives 486 / 43, so 11 scroll lanes.
    g.fixedLanes = static_cast<int>(usable / g.laneHeight);
    g.scrollLanes = static_cast<int>(usable * std::clamp(layout.scrollArea, 0.0, 1.0) / g.laneHeight);
    return g;
}

int WriteReadableScript(const CommentList& list, const std::string& basePath, const ConversionOptions& options,
                        std::string* failure, ReadableCounts* counts) {
    const LayoutOptions& layout = options.layout;
    const ReadableGeometry g = ReadableGeometryFor(layout);
    SsaOutput output;
    output.SetWriteLimit(options.disk);
    output.RefuseLinks(options.refuseLinks);
    // Fails before anything is written; counts are left untouched.
    if (!output.Open(basePath + ".ssa")) {
        if (failure) {
            *failure = output.Error();
        }
        return -1;
    }
    std::u16string line;
    // The style names the face the widths come from, so that a player draws what was measured.
    const DrawnFace face = ResolveDrawnFace(options.fontName, layout.bold);
    WriteHeader(output, line, basePath, options, g, face.family);

    TextMetrics metrics(options.fontName, layout.bold, face);
    // One map holds both kinds; scrollGap serves as the gap for fixed lanes as well.
    ReadableLanes lanes(g.scrollLanes, g.fixedLanes, g.stageWidth, g.scrollGap);
    std::vector<std::u16string_view> textLines;
    // Ends of the comments on screen, in hundredths, the earliest first (only with a cap on their number).
    std::priority_queue<long long, std::vector<long long>, std::greater<>> onScreen;
    const double scrollTime = ScrollTimeOf(layout, options.displayTime);
    ReadableCounts counted;
    uint32_t seen = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const CommentRecord& record = list[i];
        PrefetchText(list, i + kTextsAhead);
        // Stops at the first write failure; Close below then reports it.
        if (output.Failed()) {
            break;
        }
        // Checks for cancelling once every 4096 records. After Discard the loop ends and Close
        // runs as usual.
        if ((++seen & 0xFFF) == 0 && CancelRequested()) {
            output.Discard();
            break;
        }
        const Kind kind = KindOf(record, options);
        // The play-time bound keeps playTime * 100 well inside the range of long long for llround.
        if (kind == Kind::kNone || record.fontSize <= 0 || record.fontSize > kLargestSize ||
            !std::isfinite(record.playTime) || record.playTime < 0 || record.playTime > 1e9) {
            continue;
        }
        VisibleLines(record.text, textLines);
        if (textLines.empty()) {
            continue;
        }
        // With effectsOnly, plain scrolling comments, meaning one line in white, are dropped.
        const bool effectsOnlyDrops =
            options.effectsOnly && kind == Kind::kScroll && textLines.size() == 1 && record.colour == 0xFFFFFF;
        if (effectsOnlyDrops) {
            continue;
        }
        const double pixels = record.fontSize * g.pixelsPerSize;
        double width = 0;
        for (std::u16string_view text : textLines) {
            width = std::max(width, metrics.Width(text, pixels));
        }
        const long long wholeWidth = static_cast<long long>(std::ceil(width));
        // The 1e-9 stops an exact multiple from rounding up. At 1080 high, one size-25 line needs
        // 38.57 / 43, which is 1 lane, and two lines need 1.79, which is 2 lanes.
        const int lanesNeeded =
            std::max(1, static_cast<int>(std::ceil(textLines.size() * pixels / g.laneHeight - 1e-9)));
        // Times on the script's grid of hundredths, so that the lanes see the motion the renderer draws.
        const long long startAsked = std::llround(record.playTime * 100);
        double seconds = 0;
        if (kind == Kind::kScroll) {
            // One speed for every scrolling comment, set by the stage's width: none catches up with another, and
            // a long one is no harder to read than a short one.
            seconds = scrollTime * (g.stageWidth + static_cast<double>(wholeWidth)) / g.stageWidth;
        } else {
            // Static comments stand for the display time like top ones, not for the whole video.
            seconds = record.mode == 0 ? options.displayTime : record.duration;
            if (!(seconds > 0) || !std::isfinite(seconds)) {
                seconds = options.displayTime;
            }
        }
        // At least one hundredth and at most an hour, so that the end time always lies after the
        // start.
        const long long shown = std::max(1LL, std::llround(std::min(seconds, 3600.0) * 100));
        // Rebuilt from hundredths, so that the lanes compute with the same times the script will
        // hold.
        double time = startAsked / 100.0;
        const double duration = shown / 100.0;
        double maxDelay = layout.maxDelay;
        // Ends at or before this start have left the screen. If the cap is still reached, the
        // comment can only wait for the earliest end. With maxDelay 2, an end 2.5 s away drops it;
        // an end 1.5 s away moves it there and leaves 0.5 s of delay for the lanes.
        if (layout.maxOnScreen > 0) {
            while (!onScreen.empty() && onScreen.top() <= startAsked) {
                onScreen.pop();
            }
            if (onScreen.size() >= static_cast<size_t>(layout.maxOnScreen)) {
                const double delay = (onScreen.top() - startAsked) / 100.0;
                if (layout.whenFull != WhenFull::kWait || delay > maxDelay) {
                    continue;
                }
                time = onScreen.top() / 100.0;
                maxDelay -= delay;
            }
        }
        std::optional<LaneSlot> slot;
        if (kind == Kind::kScroll) {
            slot =
                lanes.Scroll(time, duration, static_cast<double>(wholeWidth), lanesNeeded, layout.whenFull, maxDelay);
        } else {
            slot = lanes.Fixed(time, duration, static_cast<double>(wholeWidth), lanesNeeded, kind == Kind::kTop,
                               layout.whenFull, maxDelay);
        }
        if (!slot) {
            continue;
        }
        // The lanes may return a start later than `time`, never earlier except through kOverlap,
        // where the start equals `time`.
        const long long start = std::max(std::llround(time * 100), std::llround(slot->start * 100));
        if (layout.maxOnScreen > 0) {
            // Each of the N places on screen holds one comment after another; a full screen hands on the place
            // that frees first, which is free by this start.
            if (onScreen.size() >= static_cast<size_t>(layout.maxOnScreen)) {
                onScreen.pop();
            }
            // Pushed only for kept comments, so that the heap counts only what is drawn.
            onScreen.push(start + shown);
        }
        ++counted.kept;
        // A comment counts as delayed whether it waited for the cap or for a lane.
        counted.delayed += start != startAsked ? 1 : 0;
        // Lanes count from the top of the stage for every kind; the bottom margin lies below the last lane.
        const long long y = std::llround(slot->lane * g.laneHeight + g.laneGap / 2);

        const Event event{start,      shown,         kind == Kind::kScroll, g.stageWidth, y,
                          wholeWidth, record.colour, record.fontSize,       pixels};
        // The fixed text and the numbers take fewer than 200 units.
        if (char16_t* room = output.Reserve(200 + EscapedSizeBound(textLines))) {
            // Fast path: the event is written straight into the reserved room, and Commit takes
            // the end pointer.
            Units out{room};
            AppendEventStart(out, event);
            out.at = WriteEscapedLines(textLines, out.at);
            AppendAscii(out, "\r\n");
            output.Commit(out.at);
            continue;
        }
        // Reached only when Reserve gives no room; the same appenders build the event in `line`
        // instead.
        line.clear();
        AppendEventStart(line, event);
        AppendEscapedLines(textLines, line);
        AppendAscii(line, "\r\n");
        output.Write(line);
    }
    // A failure to close returns -1 without setting *counts, so the counts are filled in only on
    // success.
    if (!output.Close()) {
        if (failure) {
            *failure = output.Error();
        }
        return -1;
    }
    if (counts) {
        *counts = counted;
    }
    return 0;
}

}  // namespace quorbel
