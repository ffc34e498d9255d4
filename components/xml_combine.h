// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The comment-file component: reads comment files (both layouts), merges two of them and writes the result.
// It never throws: a file that cannot be opened or parsed leaves the entries read before the fault.
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "components/comment_forms.h"
#include "platform/write_limit.h"

namespace quorbel {

// One comment as the file holds it, seven texts by position: 0 play time (seconds), 1 text, 2 id, 3 font size,
// 4 colour (decimal 0xRRGGBB), 5 mode, 6 time the comment was sent.
struct CommentEntry {
    std::array<std::u16string, 7> fields;
    bool operator==(const CommentEntry&) const = default;
};

// Why a comment file was refused before its end: parsing it could take time or memory out of all proportion to
// its size. Real comment files have neither.
enum class CommentFileRefusal {
    kNone,
    kDeclarations,       // a document type with declarations of its own (entities, attribute defaults)
    kTooManyAttributes,  // an element with more attributes than any comment has
    kTooDeep,            // elements nested deeper than libxml2 allows when it builds a tree
};

// How reading a comment file went.
struct CommentFileStatus {
    bool opened = false;
    bool wellFormed = false;  // read to its end without a fault
    bool cancelled = false;   // the thread's cancel flag was raised
    CommentFileRefusal refusal = CommentFileRefusal::kNone;
    std::string root;                       // name of the root element, empty when none began
    size_t comments = 0;                    // complete comments handed over
    CommentForm form = CommentForm::kSite;  // what the file was read as
    CommentNotes notes;                     // comments left out or shown as another kind, other elements

    // Whether the file is a comment document at all: it holds a comment, or it is well-formed XML whose root is
    // not a web page's, or a file of another form that was recognised. A page a server sent in place of the
    // comments is not.
    bool IsCommentDocument() const;
};

// Why the file was not read as a comment file, in a few words for a message ("it is no comment document",
// "unknown comment form"); "" when it was.
const char* DescribeCommentFile(const CommentFileStatus& status);

class CXmlCombine {
  public:
    CXmlCombine();
    ~CXmlCombine();
    CXmlCombine(const CXmlCombine&) = delete;
    CXmlCombine& operator=(const CXmlCombine&) = delete;

    // Reads the source file into `entries` (replacing them). Returns the number of entries read.
    long OpenSourceXml(const std::u16string& path);
    // Reads a second file to be merged into the source. Returns the number of its entries.
    long OpenAddXml(const std::u16string& path);
    // Appends to `entries` each added comment that is not already there (same seven fields). Returns how many.
    long Merge();
    // Writes `entries` as UTF-8 XML in the source's layout (element form when the source was empty).
    // Returns 0 on success, -1 when the file cannot be written whole (the file then keeps its old content).
    int WriteToFile(const std::u16string& path, WriteLimit limit = {});

    std::vector<CommentEntry> entries;  // the source's comments in file order

  private:
    struct State;
    State* state_;
};

}  // namespace quorbel
