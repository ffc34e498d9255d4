// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file a download writes as its body arrives: an output file (removed unless it was closed whole), in text mode
// with every LF written as CR LF, as the Windows program writes its files, so the saved files are byte for byte the
// same.
#include <memory>
#include <string>
#include <string_view>

#include "platform/output_file.h"
#include "platform/write_limit.h"

namespace quorbel {

enum class FileMode { Text, Binary };

class LocalFile {
  public:
    // nullptr when the file cannot be created, also when its name part is not a plain file name (a name taken
    // from a page must never place a file elsewhere); errno tells why.
    static std::unique_ptr<LocalFile> Create(const std::string& path, FileMode mode, WriteLimit disk = {},
                                             Creation creation = Creation::kReplace);
    // As Create with kNew, but written as PATH.part until Close gives it its name
    // (OutputFile::CreateUnderWorkingName, recorded in recordFolder).
    static std::unique_ptr<LocalFile> CreateUnderWorkingName(const std::string& path, FileMode mode,
                                                             const std::string& recordFolder, WriteLimit disk = {});
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;

    // Throws std::system_error ("cannot write file X: reason") when the disk refuses, as when it is full.
    void Write(std::string_view bytes);
    // Flushes and closes, and the file stays; throws as Write does. A file not closed is removed with its owner.
    void Close();

  private:
    static std::unique_ptr<LocalFile> Wrap(OutputFile file, FileMode mode);
    LocalFile(OutputFile file, FileMode mode) : file_(std::move(file)), mode_(mode) {}

    OutputFile file_;
    FileMode mode_;
};

}  // namespace quorbel
