// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's own text files (settings, presets, task file): one value per line, CR LF line ends, UTF-8 here and
// GBK in files written by the Windows program.
#include <optional>
#include <string>
#include <string_view>

namespace quorbel {

// Reads one of the program's own files line by line.
class OwnFileLines {
  public:
    // Reads the whole file; Opened() is false when it cannot be read.
    explicit OwnFileLines(const std::string& path);

    bool Opened() const { return opened_; }
    // The next line without its line end (LF, or CR LF), decoded as GBK when it is not UTF-8; none at the end of
    // the file.
    std::optional<std::string> Next();
    // The next line, or an empty text at the end of the file (as a read past the end gives).
    std::string NextOrEmpty() { return Next().value_or(std::string()); }
    // Skips up to count lines; false when the file ended first.
    bool Skip(long long count);
    bool AtEnd() const { return position_ >= content_.size(); }

  private:
    std::optional<std::string_view> NextRaw();

    bool opened_ = false;
    std::string content_;
    size_t position_ = 0;
};

// Appends the value and a CR LF. A line break inside the value would shift every later line of the file, so each
// CR and LF in it becomes a space.
void AppendOwnFileLine(std::string& out, std::string_view value);

}  // namespace quorbel
