#pragma once
// Reading and writing comment files, shared by CXmlCombine; not part of the component's interface.
#include "components/xml_combine.h"

#include <optional>
#include <string>
#include <vector>

namespace quorbel::xml_combine {

// How one comment is laid out: `<data>` with `<playTime>`, `<message>` and `<times>` children, or `<d p="...">`.
enum class Layout { kElement, kAttribute };

// Appends the comments of the file to `out` in file order; stops quietly at the first fault, keeping only comments
// whose element was complete. Returns the layout of the first comment read, nothing when none was read.
std::optional<Layout> ReadCommentFile(const std::string& path, std::vector<CommentEntry>& out);

// Writes the comments as UTF-8 XML beside `path` and renames the result over it. Returns false, leaving no file
// behind, when any step fails.
bool WriteCommentFile(const std::string& path, const std::vector<CommentEntry>& entries, Layout layout);

}  // namespace quorbel::xml_combine
