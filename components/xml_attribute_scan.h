// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A look at the bytes of an XML file before the parser gets them: libxml2 checks each attribute of an element
// against every earlier one, so an element with hundreds of thousands of attributes takes minutes. Counting them
// costs one pass over the bytes and lets such a file be refused before the parser sees the element.
#include <cstddef>

namespace quorbel::xml_combine {

// More attributes than any element of a comment file has by far (a comment has at most four).
inline constexpr int kMostAttributes = 256;

class AttributeScan {
  public:
    // Takes the next block of the file; false once an element has more than kMostAttributes attributes.
    // Comments, CDATA sections, processing instructions and declarations are skipped, so their text never counts.
    bool Feed(const char* data, size_t size);

  private:
    enum class State { kText, kOpen, kMarkup, kTag, kQuoted, kComment, kCdata, kInstruction, kDeclaration };
    State state_ = State::kText;
    char quote_ = 0;
    int attributes_ = 0;   // '=' signs seen in the current tag, outside quoted values: one per attribute
    int matched_ = 0;      // characters after "<!", or of "-->", "]]>" or "?>", matched so far
    char markup_[8] = {};  // what followed "<!", up to "[CDATA["
};

}  // namespace quorbel::xml_combine
