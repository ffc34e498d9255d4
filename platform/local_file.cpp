#include "platform/local_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/file_write.h"
#include "platform/paths.h"
#include "text/encoding.h"

namespace quorbel {

UniqueFile CreateFileAt(const std::string& path, Creation creation) {
    const int how = creation == Creation::kNew ? O_EXCL : O_TRUNC;
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | how, 0666));
    if (!fd) {
        return nullptr;
    }
    UniqueFile file(::fdopen(fd.Get(), "w+b"));
    if (file) {
        fd.Release();
    }
    return file;
}

std::unique_ptr<LocalFile> LocalFile::Create(const std::string& path, FileMode mode, WriteLimit disk,
                                             Creation creation) {
    if (!IsPlainFileName(NamePart(path))) {
        errno = EINVAL;
        return nullptr;
    }
    UniqueFile file = CreateFileAt(path, creation);
    if (!file)
        return nullptr;
    // Blocks of 1 or 2 KiB arrive one by one: a larger buffer saves most of the write calls.
    std::setvbuf(file.get(), nullptr, _IOFBF, 64 * 1024);
    return std::unique_ptr<LocalFile>(new LocalFile(std::move(file), path, mode, disk));
}

void LocalFile::Write(std::string_view bytes) {
    const std::string converted = mode_ == FileMode::Text ? WithCrLf(bytes) : std::string();
    const std::string_view out = mode_ == FileMode::Text ? std::string_view(converted) : bytes;
    if (!out.empty() && WriteFileBytes(out.data(), out.size(), file_.get(), disk_) != out.size()) {
        throw std::system_error(errno, std::generic_category(), "cannot write file " + path_);
    }
}

void LocalFile::Close() {
    if (file_ && !CloseFile(std::move(file_))) {
        throw std::system_error(errno, std::generic_category(), "cannot write file " + path_);
    }
}

}  // namespace quorbel
