#pragma once
// A file a download writes as its body arrives: created or truncated, written whole against the write limit, and in
// text mode with every LF written as CR LF, as the Windows program writes its files, so the saved files are byte for
// byte the same.
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_owners.h"
#include "platform/write_limit.h"

namespace quorbel {

enum class FileMode { Text, Binary };

// How a file is made for writing. Neither follows a symlink at the name, so a link planted there never sends the
// bytes elsewhere.
enum class Creation {
    kNew,      // only a name nothing has yet (not even a dangling symlink); errno EEXIST otherwise
    kReplace,  // a file already there is emptied
};

// The file opened for reading and writing ("w+b"); empty (errno set) when it cannot be made.
UniqueFile CreateFileAt(const std::string& path, Creation creation);

class LocalFile {
  public:
    // nullptr when the file cannot be created, also when its name part is not a plain file name (a name taken
    // from a page must never place a file elsewhere); errno tells why.
    static std::unique_ptr<LocalFile> Create(const std::string& path, FileMode mode, WriteLimit disk = {},
                                             Creation creation = Creation::kReplace);
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;

    // Throws std::system_error ("cannot write file X: reason") when the disk refuses, as when it is full.
    void Write(std::string_view bytes);
    // Flushes and closes; throws as Write does.
    void Close();

  private:
    LocalFile(UniqueFile file, std::string path, FileMode mode, WriteLimit disk)
        : file_(std::move(file)), path_(std::move(path)), mode_(mode), disk_(disk) {}

    UniqueFile file_;
    std::string path_;
    FileMode mode_;
    WriteLimit disk_;
};

}  // namespace quorbel
