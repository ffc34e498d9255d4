// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The files a piece of unfinished work has written so far (the running task's comment file, video and segments), so
// that cancelling it or leaving the program removes them instead of leaving parts that a later run would take for
// whole files or step around with new names.
#include <mutex>
#include <string>
#include <vector>

#include "platform/file_owners.h"

namespace quorbel {

class PartialFiles {
  public:
    void Add(const std::string& path);
    // Forgets every file: the work ended and keeps them.
    void Clear();
    // Removes every file still there and forgets them.
    void RemoveAll();
    std::vector<std::string> Paths() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> paths_;
};

// A file that a step writes under a name of its own until it is whole (NAME.mkv.part), created here and recorded for
// as long as this owner lives, so that the next start can remove the file when the process was killed in the
// middle. The record is a small file in the folder of records naming the file and its identity (device and inode),
// so that a file of the same name that another program made (browsers write ".part" files too) is never removed.
class UnfinishedFile {
  public:
    // Creates the file at path, never through a symlink and only where nothing has the name (errno EEXIST), and
    // records it in recordFolder (made when missing; no record when it is empty or cannot be written). Check Fd().
    UnfinishedFile(std::string path, const std::string& recordFolder);
    // Removes the file unless Keep was called, and the record either way.
    ~UnfinishedFile();
    UnfinishedFile(const UnfinishedFile&) = delete;
    UnfinishedFile& operator=(const UnfinishedFile&) = delete;

    // The open file; empty (errno set) when it could not be created.
    const UniqueFd& Fd() const { return fd_; }
    const std::string& Path() const { return path_; }
    // The file took its final name: nothing to remove.
    void Keep() { keep_ = true; }

  private:
    std::string path_;
    UniqueFd fd_;
    std::string record_;
    bool keep_ = false;
};

// The folder of the records of unfinished files: "unfinished" in the program folder.
std::string UnfinishedFilesFolder(const std::string& programFolder);

// Removes the files recorded by processes that no longer run, each only while it is still the very file recorded,
// and their records. Records of running processes stay: they may be writing now.
void RemoveUnfinishedFiles(const std::string& recordFolder);

}  // namespace quorbel
