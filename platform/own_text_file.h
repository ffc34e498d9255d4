// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's own text files (settings, presets, task file): one value per line, CR LF line ends, UTF-8 here and
// GBK in files written by the Windows program.
#include <optional>
#include <string>
#include <string_view>

namespace quorbel {

// How one of the program's own files read.
struct OwnFileRead {
    bool missing = false;  // nothing has its name, or it is empty: nothing to read and nothing to lose
    std::string damage;    // why it does not read as whole; empty when it does
    bool Whole() const { return !missing && damage.empty(); }
    explicit operator bool() const { return Whole(); }
};

// Reads one of the program's own files line by line.
class OwnFileLines {
  public:
    // An own file of this size or larger is not read: no list the program keeps comes near it.
    static constexpr size_t kMostFileBytes = size_t{256} << 20;
    // A line of this length or longer ends the reading: lines are read whole, but within reason.
    static constexpr size_t kMostLineBytes = size_t{64} << 20;

    // Reads the whole file, when it is a regular file (a FIFO, a device or a folder is never opened for reading, so
    // none can hang the start or fill memory); Opened() is false when it cannot be read.
    explicit OwnFileLines(const std::string& path);

    bool Opened() const { return opened_; }
    // Nothing has the name: a first start.
    bool Missing() const { return missing_; }
    // Why the file does not read as whole so far: it could not be read ("not a regular file", "256 MiB or larger",
    // the system's reason), or a line reached kMostLineBytes; empty while all is well.
    const std::string& Damage() const { return damage_; }
    // The bytes not read yet: no count in the file can stand for more lines than that.
    size_t BytesLeft() const { return content_.size() - position_; }
    // Whether nothing but blank lines is left.
    bool OnlyBlankLinesLeft() const;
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
    bool missing_ = false;
    std::string damage_;
    std::string content_;
    size_t position_ = 0;
};

// Reads the start of an own file: missing (or empty), unreadable, or a first line other than `version` end the
// reading there with what they are. Otherwise the result is whole so far and the lines stand after the version line.
OwnFileRead BeginOwnFile(OwnFileLines& lines, std::string_view version);

// The damage found once the records were read: a line too long, the file ending inside the records (`ended` false:
// "it ends before the NOUN it counts"), or lines left after them ("lines after its NOUN"). A damage the records
// found first stays.
void EndOwnFile(const OwnFileLines& lines, bool ended, const char* noun, OwnFileRead& read);

// Appends the value and a CR LF. A line break inside the value would shift every later line of the file, so each
// CR and LF in it becomes a space.
void AppendOwnFileLine(std::string& out, std::string_view value);

}  // namespace quorbel
