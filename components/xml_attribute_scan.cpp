// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/xml_attribute_scan.h"

#include <cstring>
#include <string_view>

namespace quorbel::xml_combine {
namespace {

constexpr std::string_view kCommentStart = "--";     // after "<!"
constexpr std::string_view kCdataStart = "[CDATA[";  // after "<!"
constexpr std::string_view kCommentEnd = "-->";
constexpr std::string_view kCdataEnd = "]]>";
constexpr std::string_view kInstructionEnd = "?>";

// Advances a match of `marker` by one character; true when the whole marker has been seen. A character that
// breaks the match may start it anew.
bool Match(std::string_view marker, char c, int& matched) {
    if (c == marker[static_cast<size_t>(matched)]) {
        ++matched;
    } else {
        // The markers' repeated characters ("--", "]]") need this one step back; nothing longer repeats.
        matched = c == marker[0] ? (matched >= 1 && marker[1] == marker[0] ? matched : 1) : 0;
    }
    if (static_cast<size_t>(matched) == marker.size()) {
        matched = 0;
        return true;
    }
    return false;
}

}  // namespace

bool AttributeScan::Feed(const char* data, size_t size) {
    const char* p = data;
    const char* const end = data + size;
    while (p < end) {
        if (state_ == State::kText) {
            // Most of a comment file is text: jump to the next markup at memchr's speed.
            const void* open = std::memchr(p, '<', static_cast<size_t>(end - p));
            if (open == nullptr) {
                return true;
            }
            p = static_cast<const char*>(open) + 1;
            state_ = State::kOpen;
            continue;
        }
        if (state_ == State::kQuoted) {
            // And most of the rest is attribute values ("p" of every comment): to the closing quote the same way.
            const void* close = std::memchr(p, quote_, static_cast<size_t>(end - p));
            if (close == nullptr) {
                return true;
            }
            p = static_cast<const char*>(close) + 1;
            state_ = State::kTag;
            continue;
        }
        const char c = *p++;
        switch (state_) {
            case State::kText:
                break;
            case State::kOpen:
                if (c == '!') {
                    state_ = State::kMarkup;
                    matched_ = 0;
                } else if (c == '?') {
                    state_ = State::kInstruction;
                    matched_ = 0;
                } else {
                    state_ = c == '>' ? State::kText : State::kTag;
                    attributes_ = 0;
                }
                break;
            case State::kMarkup: {
                // "<!" starts a comment, a CDATA section or a declaration; what follows tells them apart.
                markup_[matched_++] = c;
                const std::string_view seen(markup_, static_cast<size_t>(matched_));
                if (seen == kCommentStart) {
                    state_ = State::kComment;
                    matched_ = 0;
                } else if (seen == kCdataStart) {
                    state_ = State::kCdata;
                    matched_ = 0;
                } else if (!kCommentStart.starts_with(seen) && !kCdataStart.starts_with(seen)) {
                    state_ = c == '>' ? State::kText : State::kDeclaration;
                }
                break;
            }
            case State::kTag:
                if (c == '"' || c == '\'') {
                    quote_ = c;
                    state_ = State::kQuoted;
                } else if (c == '=') {
                    if (++attributes_ > kMostAttributes) {
                        return false;
                    }
                } else if (c == '>') {
                    state_ = State::kText;
                } else if (c == '<') {
                    state_ = State::kOpen;  // not well-formed; the parser stops here
                }
                break;
            case State::kQuoted:
                break;
            case State::kComment:
                if (Match(kCommentEnd, c, matched_)) {
                    state_ = State::kText;
                }
                break;
            case State::kCdata:
                if (Match(kCdataEnd, c, matched_)) {
                    state_ = State::kText;
                }
                break;
            case State::kInstruction:
                if (Match(kInstructionEnd, c, matched_)) {
                    state_ = State::kText;
                }
                break;
            case State::kDeclaration:
                if (c == '>') {
                    state_ = State::kText;
                }
                break;
        }
    }
    return true;
}

}  // namespace quorbel::xml_combine
