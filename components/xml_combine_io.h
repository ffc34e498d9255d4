// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading and writing comment files, shared by CXmlCombine and the converter's loader; not part of the component's
// interface.
#include "components/xml_combine.h"

#include <atomic>
#include <cstdint>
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

// Where a large file may be read as two parts at once: the file's bytes up to the end of the root's start tag, and
// where a comment element starts near the middle.
struct FileSplit {
    std::string head;
    uint64_t at = 0;
};

// The split of a file large enough to gain from one; nothing when the file is smaller, its start is not plain
// (an encoding other than UTF-8, a document type with declarations, a root without children) or no `<d` element
// starts near the middle. The split is only a guess from the bytes: reading the parts checks it.
std::optional<FileSplit> FindFileSplit(const std::string& path);

// Reads one part of a split file to `sink`, in file order: the first part is the bytes before `at`, the second the
// head followed by the bytes from `at` to the end, which two threads may read at once. Nothing when the part met
// anything that could make it read otherwise than as part of the whole file (an error or warning of any kind, a
// refusal, the cancel flag, a first part that does not end between two children of the root, a second one that
// does not end the document); the caller then drops what the sink got and reads the whole file, which tells what
// happened. The sink may take the entry's texts; a std::bad_alloc it throws ends the part like a fault. Raising
// `stop` from another thread ends the part between two blocks, as the cancel flag does.
std::optional<ReadOutcome> ReadCommentFilePart(const std::string& path, const FileSplit& split, bool second,
                                               const EntrySink& sink, const std::atomic<bool>& stop);

// What reading the whole file gives when both its parts read.
ReadOutcome JoinParts(const ReadOutcome& first, const ReadOutcome& second);

// Writes the comments as UTF-8 XML beside `path` and renames the result over it, removing first what an earlier
// write that did not end left beside it. Returns false, leaving no file behind, when any step fails.
bool WriteCommentFile(const std::string& path, const std::vector<CommentEntry>& entries, Layout layout,
                      WriteLimit limit = {});

}  // namespace quorbel::xml_combine
