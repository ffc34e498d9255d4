// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading the comment forms other than the site's, shared by the converter's loader and the merge of several
// inputs; not part of the component's interface. Like the site's reader they never throw but a std::bad_alloc of
// the sink, stop quietly at the first fault of the file keeping the comments before it, and watch the thread's
// cancel flag.
#include <string>

#include "components/comment_forms.h"
#include "components/xml_combine.h"
#include "components/xml_combine_io.h"

namespace quorbel::comment_forms {

// Files are read in blocks of this size; the cancel flag is checked between two.
inline constexpr size_t kBlockSize = 256 << 10;
// Nesting deeper than this, in JSON or XML, is refused (no real comment file nests beyond a few levels).
inline constexpr int kMostDepth = 256;

// Reads a file of the form `form` (never kSite or kUnknown) to sink in file order. The status tells the form found
// (a JSON file whose structure is none of the JSON forms is kUnknown), the notes and how the file ended.
CommentFileStatus ReadOtherForm(const std::string& path, CommentForm form, const xml_combine::EntrySink& sink);

// Reads a comment file of any form: the site's through the component's reader, the others as above.
CommentFileStatus ReadAnyCommentFile(const std::string& path, const xml_combine::EntrySink& sink);

// The readers of each form.
void ReadChatXml(const std::string& path, const xml_combine::EntrySink& sink, CommentFileStatus& status);
void ReadJsonComments(const std::string& path, const xml_combine::EntrySink& sink, CommentFileStatus& status);
void ReadScriptComments(const std::string& path, const xml_combine::EntrySink& sink, CommentFileStatus& status);

}  // namespace quorbel::comment_forms
