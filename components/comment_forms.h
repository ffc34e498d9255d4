// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The forms a comment file may come in, told apart by their content, and what reading one left out or changed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace quorbel {

enum class CommentForm : uint8_t {
    kSite,        // the site's XML, either layout (also as live-stream recorders write it); anything not recognised
                  // otherwise that starts like XML, and every file that is no regular file, goes this way
    kChatXml,     // root <packet> with <chat vpos mail ...>TEXT</chat>
    kChatJson,    // an array of {"chat":{...}} objects, of flat {"vposMs","body","commands"} objects, or both
    kNestedJson,  // an array of arrays, one of which holds {"c":"SEC,COLOUR,MODE,SIZE,...","m":TEXT} objects
    kCountJson,   // {"count":N,"comments":[{"cid","p":"SEC,MODE,COLOUR,USER","m"}]}
    kScript,      // an ASS or SSA script, its Dialogue lines read back
    kUnknown,     // none of these
};

// A few words for the form, for messages and the statistics ("chat JSON").
const char* CommentFormName(CommentForm form);

// The form the first bytes of a file show: a byte-order mark, white space and, in XML, the declaration, processing
// instructions, comments and the document type are passed over. JSON is kChatJson until its structure is read (the
// reader tells the JSON form it found); a head that is empty or only white space is kSite, as it always was read.
CommentForm CommentFormOfHead(std::string_view head);

// The form of the file by its head; kSite for a file that is no regular file (a pipe cannot be read twice) or
// cannot be read.
CommentForm DetectCommentForm(const std::string& path);

// Why a comment of a file of another form was left out (the first five) or shown as another kind (the rest).
enum class CommentNote : uint8_t {
    kMissingField,  // a field the form needs is not there (or the text is empty)
    kBadField,      // a field is there but no value of its kind (a mode no kind answers to, too large a line)
    kCommand,       // a chat text that starts with '/' is a command to the player, not a comment
    kScript,        // mode 8: a script for the player
    kContinuation,  // a script's event that continues a cut scrolling comment shown before
    kReverse,       // mode 6, right to left: shown as scrolling
    kPositioned,    // mode 7 or an event at a position of its own: shown as top or bottom by its half of the stage
};
inline constexpr size_t kCommentNoteCount = 7;

// "missing field", "shown as scrolling (reverse)", ...
const char* CommentNoteText(CommentNote note);
// Whether the note leaves the comment out (else it is shown as another kind).
bool NoteLeavesOut(CommentNote note);

struct CommentNotes {
    std::array<size_t, kCommentNoteCount> counts{};
    // Elements beside the comments that a user sent (they carry a user attribute: gifts, paid messages), by
    // element name; they are not shown.
    std::map<std::string, size_t> otherElements;

    size_t& operator[](CommentNote note) { return counts[static_cast<size_t>(note)]; }
    size_t operator[](CommentNote note) const { return counts[static_cast<size_t>(note)]; }
    size_t LeftOut() const;
    size_t Changed() const;
    size_t OtherElements() const;
    void Add(const CommentNotes& other);
    bool operator==(const CommentNotes&) const = default;
};

}  // namespace quorbel
