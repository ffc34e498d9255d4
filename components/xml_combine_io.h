// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading and writing comment files, shared by CXmlCombine and the converter's loader; not part of the component's
// interface.
#include "components/xml_combine.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/write_limit.h"

namespace quorbel::xml_combine {

// How one comment is laid out: `<data>` with `<playTime>`, `<message>` and `<times>` children, or `<d p="...">`.
enum class Layout { kElement, kAttribute };

// What reading one file gave: the layout of the first comment read (nothing when none was read) and how it ended.
struct ReadOutcome {
    std::optional<Layout> first;
    CommentFileStatus status;
};

// Appends the comments of the file to `out` in file order; stops quietly at the first fault, keeping only comments
// whose element was complete. A file refused (see CommentFileRefusal) or cancelled through the thread's cancel
// flag stops between two blocks of the file, so it may keep comments read before.
ReadOutcome ReadCommentFile(const std::string& path, std::vector<CommentEntry>& out);

// Hands each complete comment to `sink` in file order instead of keeping them, so that a caller which keeps only
// part of each comment never holds the whole file's texts. The sink may take the entry's texts; a std::bad_alloc
// it throws ends the file like a fault. Same faults and result as above.
using EntrySink = std::function<void(CommentEntry&)>;
ReadOutcome ReadCommentFile(const std::string& path, const EntrySink& sink);

// Writes the comments as UTF-8 XML beside `path` and renames the result over it, removing first what an earlier
// write that did not end left beside it. Returns false, leaving no file behind, when any step fails.
bool WriteCommentFile(const std::string& path, const std::vector<CommentEntry>& entries, Layout layout,
                      WriteLimit limit = {});

}  // namespace quorbel::xml_combine
