// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One of the program's own files (the task file, its notes, the settings, the options) that does not read as whole
// is never saved over: a program that saves its files moves it aside under a name of its own first, keeps what could
// be read, and tells the user where the file went.
#include <mutex>
#include <string>
#include <vector>

namespace quorbel {

// Moves the file (or whatever has its name: a folder, a FIFO, a link) to PATH.damaged-YYYYMMDD-HHMMSS, with "-2",
// "-3", ... after it while that name is taken; nothing is ever replaced. Returns the new path, or "" (errno set)
// when it could not be moved.
std::string SetDamagedFileAside(const std::string& path);

struct DamagedFile {
    std::string path;     // where the file was found
    std::string reason;   // why it does not read as whole
    std::string keptAs;   // where it was moved; "" when it stays (a program that only reads, or a move that failed)
    std::string failure;  // why the move failed; "" when it did not
    bool operator==(const DamagedFile&) const = default;
};

// The damaged own files that the loaders of one run found; safe to use from any thread.
class OwnFileDamage {
  public:
    // setAside: the run saves its files, so a damaged one is moved aside before anything can replace it. A run that
    // only reads them (the command-line programs) leaves every file where it is and only tells.
    explicit OwnFileDamage(bool setAside = true) : setAside_(setAside) {}

    // Records the file, after moving it aside when the run saves its files. Returns what was recorded.
    DamagedFile Found(const std::string& path, const std::string& reason);
    // The files recorded since the last call.
    std::vector<DamagedFile> Take();

  private:
    const bool setAside_;
    std::mutex mutex_;
    std::vector<DamagedFile> found_;
};

// "PATH does not read as whole (REASON); it was kept as KEPT" or the like: one line, without a line end.
std::string DescribeDamagedFile(const DamagedFile& file);

}  // namespace quorbel
