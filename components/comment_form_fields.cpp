// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/comment_form_fields.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "text/encoding.h"

namespace quorbel::comment_forms {
namespace {

// Turns raw attribute text into typed values and writes a comment into the seven text fields of an
// entry. ParseNumber and ParseInteger accept only a whole field after trimming blanks and one
// leading plus. ApplyChatMail splits the mail text on whitespace and lets ApplyChatToken set mode,
// size or colour, so later tokens override earlier ones. KindOfMode maps a numeric mode to a kind
// while counting odd ones, and FillEntry formats numbers with to_chars and converts text to
// UTF-16.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// to_chars writes the shortest form that reads back exactly; its ASCII bytes widen one to one into
// the UTF-16 field.
void SetNumber(double value, std::u16string& field) {
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    field.assign(digits, result.ptr);
}

// 24 bytes hold the 20 characters of the most negative int64_t.
void SetInteger(int64_t value, std::u16string& field) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    field.assign(digits, result.ptr);
}

struct NamedColour {
    std::string_view name;
    uint32_t colour;
};

constexpr NamedColour kColours[] = {
    {"red", 0xFF0000},    {"pink", 0xFF8080},    {"orange", 0xFFCC00},  {"yellow", 0xFFFF00},  {"green", 0x00FF00},
    {"cyan", 0x00FFFF},   {"blue", 0x0000FF},    {"purple", 0xC000FF},  {"black", 0x000000},   {"white", 0xFFFFFF},
    {"white2", 0xCCCC99}, {"red2", 0xCC0033},    {"orange2", 0xFF6600}, {"yellow2", 0x999900}, {"green2", 0x00CC66},
    {"blue2", 0x33FFCC},  {"purple2", 0x6633CC},
};

}  // namespace

// " +12.5 " gives 12.5; empty text, trailing junk such as "12abc", and "inf" or "nan" (rejected by
// isfinite) give nullopt.
std::optional<double> ParseNumber(std::string_view text) {
    text = Trimmed(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// "7.0" is rejected because parsing stops at '.', and out-of-range values fail through ec.
std::optional<int64_t> ParseInteger(std::string_view text) {
    text = Trimmed(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Tokens it does not recognise leave the style unchanged.
void ApplyChatToken(std::string_view token, ChatStyle& style) {
    if (token == "ue") {
        style.mode = 5;
    } else if (token == "shita") {
        style.mode = 4;
    } else if (token == "naka") {
        style.mode = 1;
    } else if (token == "big") {
        style.size = 36;  // 25 x 1.44
    } else if (token == "small") {
        style.size = 16;  // 25 x 0.64
    } else if (token == "medium") {
        style.size = 25;
    } else if (token.size() == 7 && token[0] == '#') {
        uint32_t colour = 0;
        const auto result = std::from_chars(token.data() + 1, token.data() + 7, colour, 16);
        if (result.ec == std::errc() && result.ptr == token.data() + 7) {
            style.colour = colour;
        }
    } else {
        // Names match exactly and are case-sensitive.
        for (const NamedColour& named : kColours) {
            if (named.name == token) {
                style.colour = named.colour;
                break;
            }
        }
    }
}

void ApplyChatMail(std::string_view mail, ChatStyle& style) {
    size_t at = 0;
    while (at < mail.size()) {
        // For "ue  red", the empty run between the two spaces is skipped; npos clamps to the end.
        const size_t end = std::min(mail.find_first_of(" \t\r\n", at), mail.size());
        if (end > at) {
            ApplyChatToken(mail.substr(at, end - at), style);
        }
        at = end + 1;
    }
}

// Modes 1 to 3 give 1, 4 and 5 are kept, 6 is counted as reverse and shown as 1, 8 is counted as
// script and dropped, and any other value is counted as bad and dropped.
std::optional<int> KindOfMode(int64_t mode, CommentNotes& notes) {
    switch (mode) {
        case 1:
        case 2:
        case 3:
            return 1;
        case 4:
        case 5:
            return static_cast<int>(mode);
        case 6:
            ++notes[CommentNote::kReverse];
            return 1;
        case 8:
            ++notes[CommentNote::kScript];
            return std::nullopt;
        default:
            ++notes[CommentNote::kBadField];
            return std::nullopt;
    }
}

// Field order is seconds, text, id, size, colour, mode and sent; each text field is cleared before
// the UTF-8 is appended.
void FillEntry(const FormComment& comment, CommentEntry& entry) {
    auto& f = entry.fields;
    SetNumber(comment.seconds, f[0]);
    f[1].clear();
    AppendUtf8AsUtf16(comment.text, f[1]);
    // A carriage return breaks the line in these forms; the converter breaks lines at line feeds only.
    for (size_t i = 0; i < f[1].size(); ++i) {
        if (f[1][i] == u'\r') {
            // "a\r\nb\rc" becomes "a\nb\nc"; after an erase, i rests on the '\n', which the next
            // pass leaves alone.
            if (i + 1 < f[1].size() && f[1][i + 1] == u'\n') {
                f[1].erase(i, 1);
            } else {
                f[1][i] = u'\n';
            }
        }
    }
    f[2].clear();
    AppendUtf8AsUtf16(comment.id, f[2]);
    SetInteger(comment.size, f[3]);
    SetInteger(comment.colour, f[4]);
    SetInteger(comment.mode, f[5]);
    f[6].clear();
    AppendUtf8AsUtf16(comment.sent, f[6]);
}

}  // namespace quorbel::comment_forms
