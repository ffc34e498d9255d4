// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one writer of a final file (a joined video, a downloaded comment file): created without following a link,
// written against the write limit it was made with (the tests' full disk), and removed unless it was committed, so
// that a file cut off by a failure, a full disk or a cancel never passes for a whole one under its final name. A file
// that takes time to write is written under a working name and takes its final name only when whole, so that not
// even a crash or a power cut leaves it cut off under that name.
#include <sys/types.h>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_owners.h"
#include "platform/partial_files.h"
#include "platform/write_limit.h"

namespace quorbel {

// How a file is made for writing. Neither follows a symlink at the name, so a link planted there never sends the
// bytes elsewhere.
enum class Creation {
    kNew,      // only a name nothing has yet (not even a dangling symlink); errno EEXIST otherwise
    kReplace,  // a file already there is emptied
};

// The file opened for reading and writing ("w+b"); empty (errno set) when it cannot be made.
UniqueFile CreateFileAt(const std::string& path, Creation creation);

class OutputFile {
  public:
    OutputFile() = default;
    // Empty (errno set) when the file cannot be made; check it with operator bool.
    static OutputFile Create(const std::string& path, Creation creation, WriteLimit limit = {});
    // A file the user named in a dialog: made or emptied, also through a link at the name, which is the user's own.
    static OutputFile CreateNamedByUser(const std::string& path, WriteLimit limit = {});
    // The file at path, written as PATH.part and recorded as an unfinished file in recordFolder (UnfinishedFile: the
    // next start removes it when this process dies first; no record for ""), until Commit flushes it to disk and
    // gives it the final name. With kNew the final name must be free now (errno EEXIST) and when committing; with
    // kReplace the commit replaces what has the name, a link too, which is never followed. A working name that is
    // taken is EEXIST as well.
    static OutputFile CreateUnderWorkingName(const std::string& path, Creation creation,
                                             const std::string& recordFolder, WriteLimit limit = {});
    // Removes the file unless it was committed.
    ~OutputFile();
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    explicit operator bool() const { return file_ != nullptr; }
    // The open stream, for what writes through stdio itself; null once committed or discarded.
    std::FILE* Stream() const { return file_.get(); }
    // The final name, which the file has once committed.
    const std::string& Path() const { return path_; }
    // Where the bytes are now: the working name until committed, else the final name.
    const std::string& WrittenPath() const { return working_.empty() ? path_ : working_; }

    // Writes every byte; false (errno set, ENOSPC beyond the limit) when not all of them could be written.
    bool Write(const void* data, size_t size);
    bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
    // Flushes and closes the file, which stays (under its final name, flushed to disk, when it had a working name).
    // False (errno set) when the last bytes could not be written, the close failed or the final name could not be
    // given: the file is removed then.
    bool Commit();
    // Closes and removes the file now (what the destructor does to a file not committed).
    void Discard();

  private:
    OutputFile(UniqueFile file, std::string path, WriteLimit limit, bool followLinks);
    void Remove();
    bool GiveFinalName();

    UniqueFile file_;
    std::string path_;
    std::string working_;  // the working name until committed; "" for a file written under its final name
    Creation creation_ = Creation::kReplace;
    std::unique_ptr<UnfinishedFile> unfinished_;  // the working file's record, until the file is committed or gone
    WriteLimit limit_;
    // The identity of the file made, so that a file another program put under the name since is never removed.
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool followLinks_ = false;
};

}  // namespace quorbel
