#pragma once
// The comment-file component: reads comment files (both layouts), merges two of them and writes the result.
// It never throws: a file that cannot be opened or parsed leaves the entries read before the fault.
#include <array>
#include <string>
#include <vector>

#include "platform/write_limit.h"

namespace quorbel {

// One comment as the file holds it, seven texts by position: 0 play time (seconds), 1 text, 2 id, 3 font size,
// 4 colour (decimal 0xRRGGBB), 5 mode, 6 time the comment was sent.
struct CommentEntry {
    std::array<std::u16string, 7> fields;
    bool operator==(const CommentEntry&) const = default;
};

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
