#include "platform/local_file.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/file_write.h"
#include "platform/paths.h"
#include "text/encoding.h"

namespace quorbel {

std::unique_ptr<LocalFile> LocalFile::Create(const std::string& path, FileMode mode, WriteLimit disk) {
    if (!IsPlainFileName(NamePart(path)))
        return nullptr;
    UniqueFile file = OpenFile(path, "w+be");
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
