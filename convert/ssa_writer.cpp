// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/ssa_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "convert/placement.h"
#include "platform/cancel_flag.h"
#include "text/encoding.h"

namespace quorbel {
namespace {

using namespace std::string_view_literals;

// Fills reserved room of the output in place; the same append calls serve a string for long lines.
struct Cursor {
    // There is no bounds check: WriteEvent reserves enough room before any Cursor writes.
    char16_t* at;
    void push_back(char16_t c) { *at++ = c; }
    void append(std::u16string_view text) { at = std::copy(text.begin(), text.end(), at); }
};

struct StringOut {
    std::u16string& text;
    void push_back(char16_t c) { text.push_back(c); }
    void append(std::u16string_view more) { text.append(more); }
};

template <typename Out>
void AppendAscii(Out& out, std::string_view text) {
    for (char c : text) {
        // Through unsigned char, so a byte of 0x80 or above becomes the unit of the same value
        // instead of a sign-extended one.
        out.push_back(static_cast<unsigned char>(c));
    }
}

// printf's "%0*lld": zero padding after the sign up to the width.
template <typename Out>
void AppendPadded(Out& out, long long value, int width) {
    char digits[24];
    int count = 0;
    unsigned long long magnitude =
        value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) {
        out.push_back('-');
        // The sign takes one place of the width, as in printf.
        --width;
    }
    for (int i = count; i < width; ++i) {
        out.push_back('0');
    }
    while (count > 0) {
        out.push_back(digits[--count]);
    }
}

// The decimal digits of the magnitude at `at`, returning their end; counted first so that they are written once.
char16_t* PutDigits(char16_t* at, unsigned long long magnitude) {
    int count = 1;
    // The count stops at 20, the most digits an unsigned long long has, before power *= 10 could
    // overflow. 1234 gives a count of 4, so the digits fill at[0..3] from the end backwards.
    for (unsigned long long power = 10; count < 20 && magnitude >= power; power *= 10) {
        ++count;
    }
    char16_t* const end = at + count;
    char16_t* digit = end;
    do {
        *--digit = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    return end;
}

template <typename Out>
void AppendTime(Out& out, const SsaTime& time) {
    out.append(time.View());
}

// Copies the whole buffer, a fixed size, and keeps what the time took: an event's room has the slack.
void AppendTime(Cursor& out, const SsaTime& time) {
    // Copies the whole fixed-size array even when the time is shorter; the pointer then moves on
    // by time.size only.
    std::memcpy(out.at, time.units, sizeof time.units);
    out.at += time.size;
}

// printf's "%lld".
template <typename Out>
void AppendInteger(Out& out, long long value) {
    AppendPadded(out, value, 0);
}

void AppendInteger(Cursor& out, long long value) {
    unsigned long long magnitude = static_cast<unsigned long long>(value);
    if (value < 0) {
        *out.at++ = u'-';
        magnitude = 0ULL - magnitude;
    }
    out.at = PutDigits(out.at, magnitude);
}

template <typename Out>
void AppendHex(Out& out, uint32_t value, int width) {
    // Uppercase digits, zero-padded to width; a value with more digits than width keeps them all.
    // 0xFF with width 6 gives "0000FF".
    static const char kDigits[] = "0123456789ABCDEF";
    char digits[8];
    int count = 0;
    do {
        digits[count++] = kDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    for (int i = count; i < width; ++i) {
        out.push_back(u'0');
    }
    while (count > 0) {
        out.push_back(static_cast<char16_t>(digits[--count]));
    }
}

// Fills an SsaTime.
struct TimeOut {
    SsaTime& time;
    // There is no bounds check; FormatSsaTime gives it at most one hour field and three two-digit
    // fields.
    void push_back(char16_t c) { time.units[time.size++] = c; }
};

void WriteLine(SubtitleConverter& converter, std::string_view line) {
    // converter.eventLine serves as scratch for every line written this way.
    std::u16string& out = converter.eventLine;
    out.clear();
    AppendAscii(out, line);
    converter.output.Write(out);
}

void WriteStyle(SubtitleConverter& converter, std::string_view name, const std::u16string& fontName, int fontSize,
                int spacing) {
    std::u16string& out = converter.eventLine;
    out.clear();
    AppendAscii(out, "Style: ");
    AppendAscii(out, name);
    AppendAscii(out, ", ");
    out += fontName;
    out.push_back(u',');
    AppendPadded(out, fontSize, 0);
    // The fields follow the Format line written in WriteHeader.
    AppendAscii(out, ",11861244,11861244,0,-2147483640,-1,0,0,0,100,100,");
    AppendPadded(out, spacing, 0);
    AppendAscii(out, ",0.00,1,1,0,2,30,30,30,1\r\n");
    converter.output.Write(out);
}

void WriteHeader(SubtitleConverter& converter) {
    // The byte order mark goes first, as a single UTF-16 unit.
    converter.output.Write(u"\uFEFF");
    WriteLine(converter, "[Script Info]\r\n");
    std::u16string& out = converter.eventLine;
    out.clear();
    AppendAscii(out, "Title: ");
    AppendUtf8AsUtf16(converter.basePath, out);
    AppendAscii(out, "\r\n");
    converter.output.Write(out);
    WriteLine(converter,
              "Original Script: Tivok\r\n"
              "Script Updated By: Tivok2SSA Translator\r\n"
              "ScriptType: v4.00\r\n"
              "Collisions: Normal\r\n"
              "PlayResY: 384\r\n"
              "PlayDepth: 32\r\n"
              "Timer: 100.0000\r\n"
              "\r\n");

    WriteLine(converter,
              "[V4+ Styles]\r\n"
              "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, TertiaryColour, BackColour, Bold, "
              "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, "
              "Alignment, MarginL, MarginR, MarginV, Encoding\r\n");
    const std::u16string fontName = Utf8ToUtf16(converter.options.fontName);
    const SizeClass& big = converter.classes[kBig];
    const SizeClass& medium = converter.classes[kMedium];
    const SizeClass& small = converter.classes[kSmall];
    WriteStyle(converter, "Medium", fontName, medium.fontSize, medium.spacing);
    WriteStyle(converter, "Big", fontName, big.fontSize, big.spacing);
    WriteStyle(converter, "Small", fontName, small.fontSize, small.spacing);
    // Compact uses the small font size with no spacing; Default repeats Small.
    WriteStyle(converter, "Compact", fontName, small.fontSize, 0);
    WriteStyle(converter, "Default", fontName, small.fontSize, small.spacing);
    WriteLine(converter, "\r\n");

    WriteLine(converter,
              "[Events]\r\n"
              "Format: Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n");
}

}  // namespace

bool FormatSsaTime(double t, SsaTime& time) {
    time.size = 0;
    if (!std::isfinite(t)) {
        return false;
    }
    const double hours = t / 60 / 60;
    // The range check keeps the cast to int below defined.
    if (!(hours > -2147483649.0 && hours < 2147483648.0)) {
        return false;
    }
    const int h = static_cast<int>(hours);
    const long long m = static_cast<long long>(t / 60) % 60;
    const long long s = static_cast<long long>(t) % 60;
    // 64 bits, so that the end times of static comments (1000 days on) keep two digits.
    const long long c = static_cast<long long>(t * 100) % 100;
    if (h >= 0 && m >= 0 && s >= 0 && c >= 0) {
        // Every event writes two times: no sign, and each field but the hours two digits.
        char16_t* at = PutDigits(time.units, static_cast<unsigned>(h));
        const auto field = [&at](char16_t separator, long long value) {
            at[0] = separator;
            at[1] = static_cast<char16_t>(u'0' + value / 10);
            at[2] = static_cast<char16_t>(u'0' + value % 10);
            at += 3;
        };
        field(u':', m);
        field(u':', s);
        field(u'.', c);
        time.size = static_cast<int>(at - time.units);
        return true;
    }
    // Negative fields are written with their sign, as printf would: -1.5 gives h 0, m 0, s -1 and
    // c -50.
    TimeOut text{time};
    AppendPadded(text, h, 1);
    text.push_back(u':');
    AppendPadded(text, m, 2);
    text.push_back(u':');
    AppendPadded(text, s, 2);
    text.push_back(u'.');
    AppendPadded(text, c, 2);
    return true;
}

std::string FormatSsaTime(double seconds) {
    SsaTime time;
    FormatSsaTime(seconds, time);
    // Narrowing is exact, since only digits, signs and separators are written. An infinite, NaN or
    // out-of-range time gives an empty string.
    return std::string(time.units, time.units + time.size);
}

namespace {

// One template, so that the reserved room and the fallback string get the same text in the same
// field order.
template <typename Out>
void AppendEvent(Out& out, const SsaTime& start, const SsaTime& end, std::u16string_view style, long long x1,
                 long long y1, long long x2, long long y2, uint32_t colour, int fs, std::u16string_view text) {
    out.append(u"Dialogue: Marked=0,"sv);
    AppendTime(out, start);
    out.push_back(u',');
    AppendTime(out, end);
    out.push_back(u',');
    out.append(style);
    out.append(u",Tivok,0000,0000,0000,,{\\move("sv);
    AppendInteger(out, x1);
    out.append(u", "sv);
    AppendInteger(out, y1);
    out.append(u", "sv);
    AppendInteger(out, x2);
    out.append(u", "sv);
    AppendInteger(out, y2);
    out.append(u")\\c&H"sv);
    AppendHex(out, colour, 6);
    out.append(u"\\fs"sv);
    AppendInteger(out, fs);
    out.push_back(u'}');
    out.append(text);
    out.append(u"\r\n"sv);
}

}  // namespace

void WriteEvent(SubtitleConverter& converter, const SsaTime& start, const SsaTime& end, std::u16string_view style,
                long long x1, long long y1, long long x2, long long y2, uint32_t colour, int fs,
                std::u16string_view text) {
    // The fixed text, four coordinates, the colour and the size take fewer than 200 units.
    const size_t most = 200 + static_cast<size_t>(start.size + end.size) + style.size() + text.size();
    if (char16_t* room = converter.output.Reserve(most)) {
        Cursor out{room};
        AppendEvent(out, start, end, style, x1, y1, x2, y2, colour, fs, text);
        converter.output.Commit(out.at);
        return;
    }
    // This path serves an event larger than a block, and an output that has failed, where Write
    // drops the text.
    converter.eventLine.clear();
    StringOut out{converter.eventLine};
    AppendEvent(out, start, end, style, x1, y1, x2, y2, colour, fs, text);
    converter.output.Write(converter.eventLine);
}

int WriteSsaFile(SubtitleConverter& converter) {
    // A file that cannot be opened leaves no output, and its error becomes the conversion's
    // failure.
    if (!converter.output.Open(converter.basePath + ".ssa")) {
        converter.failure = converter.output.Error();
        return -1;
    }
    WriteHeader(converter);
    uint32_t placed = 0;
    CommentRecord* record = nullptr;
    // Placing stops at the first failed write; Close below still reports the failure.
    while (!converter.output.Failed() && (record = converter.queue->Next()) != nullptr) {
        // Placing shortens a record that is cut; the list keeps it as it was loaded.
        const double duration = record->duration;
        const int32_t endRight = record->endRight;
        PlaceComment(converter, *record);
        record->duration = duration;
        record->endRight = endRight;
        // Cancelling is checked once every 4096 placed comments, which the 0xFFF mask counts; a
        // cancel removes the partial script.
        if ((++placed & 0xFFF) == 0 && CancelRequested()) {
            converter.output.Discard();
            converter.failure = converter.output.Error();
            return -1;
        }
    }
    converter.queue->Finish();
    if (!converter.output.Close()) {
        converter.failure = converter.output.Error();
        return -1;
    }
    return 0;
}

}  // namespace quorbel
