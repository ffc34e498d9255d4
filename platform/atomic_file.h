// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Replacing a file so that a crash or a full disk never leaves it half written: the program's own files and the
// merged comment file.
#include <string>
#include <string_view>

#include "platform/file_owners.h"
#include "platform/write_limit.h"

namespace quorbel {

// A new content for the file at path, written to a new file beside it. Commit flushes that file to disk, renames it
// over the path and flushes the folder, so that the path holds either the old or the new content, whole. Without a
// successful Commit the new file is removed and the old one stays untouched.
class FileReplacement {
  public:
    // Creates the new file; Failure() tells why when it cannot.
    explicit FileReplacement(std::string path, WriteLimit limit = {});
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Appends the bytes; false once a write has failed (later writes are dropped).
    bool Write(std::string_view bytes);
    // Puts the new content in place. Returns an empty text on success, else the reason of the first failure
    // ("cannot write /x/tivok.task: No space left on device").
    std::string Commit();
    const std::string& Failure() const { return failure_; }

  private:
    void Fail(const char* what, const std::string& path, int error);

    std::string path_;
    WriteLimit limit_;
    UniqueFd file_;
    std::string temporary_;
    uint64_t written_ = 0;
    std::string failure_;
};

// Replaces the file at path with the bytes through a FileReplacement. Returns an empty text on success, else the
// reason; the old file is then untouched and the new one removed.
std::string ReplaceFileAtomically(const std::string& path, std::string_view bytes, WriteLimit limit = {});

// Flushes the folder of the path to disk, so that a rename into it survives a crash (without it a crash could bring
// back the old name).
void SyncFolderOf(const std::string& path);

// Removes the temporary files that a FileReplacement left beside path when a process was killed in the middle of a
// save. Files of a process that still runs are left alone: it may be saving now.
void RemoveLeftoverReplacements(const std::string& path);

}  // namespace quorbel
