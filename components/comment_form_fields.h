// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the readers of the other comment forms share: numbers read strictly, the chat forms' mail tokens, the
// common mode numbering and the entry a comment becomes. Not part of the component's interface.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "components/comment_forms.h"
#include "components/xml_combine.h"

namespace quorbel::comment_forms {

// The whole text as a finite number by the C rules (blanks around it allowed); nothing otherwise.
std::optional<double> ParseNumber(std::string_view text);
// The whole text as a whole number; nothing otherwise.
std::optional<int64_t> ParseInteger(std::string_view text);

// The kind (1 scrolling, 4 bottom, 5 top), size and colour of a chat comment.
struct ChatStyle {
    int mode = 1;
    int size = 25;
    uint32_t colour = 0xFFFFFF;
};

// Applies one token of a chat comment's mail (position, size, a colour name or #RRGGBB); others change nothing.
void ApplyChatToken(std::string_view token, ChatStyle& style);
// Applies each blank-separated token of the mail in turn.
void ApplyChatMail(std::string_view mail, ChatStyle& style);

// The kind of a comment of the common numbering: 1 to 3 scroll, 4 bottom, 5 top, 6 (right to left) scrolls and is
// noted; nothing, noted, for 8 (a script) and any number without a kind. 7 is the caller's: it needs the position.
std::optional<int> KindOfMode(int64_t mode, CommentNotes& notes);

// A comment of another form, as the entry of the site's form holds it.
struct FormComment {
    double seconds = 0;
    std::string text;  // UTF-8; a carriage return, alone or before a line feed, is a line break
    std::string id;
    int size = 25;
    uint32_t colour = 0xFFFFFF;  // 0xRRGGBB
    int mode = 1;
    std::string sent;  // seconds since 1970, when known
};

// Fills the entry's seven fields, replacing what they held.
void FillEntry(const FormComment& comment, CommentEntry& entry);

// Whether a size from a file is one a comment can have (the normal size is 25).
inline bool PlausibleSize(int64_t size) {
    return size >= 1 && size <= 1000;
}

}  // namespace quorbel::comment_forms
