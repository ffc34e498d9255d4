// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/local_file.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/paths.h"
#include "text/encoding.h"

namespace quorbel {

std::unique_ptr<LocalFile> LocalFile::Create(const std::string& path, FileMode mode, WriteLimit disk,
                                             Creation creation) {
    // Only the name part is checked here; errno EINVAL gives the reason a nullptr carries.
    if (!IsPlainFileName(NamePart(path))) {
        errno = EINVAL;
        return nullptr;
    }
    // The disk limit goes into the OutputFile, which counts every write against it.
    return Wrap(OutputFile::Create(path, creation, disk), mode);
}

std::unique_ptr<LocalFile> LocalFile::CreateUnderWorkingName(const std::string& path, FileMode mode,
                                                             const std::string& recordFolder, WriteLimit disk) {
    if (!IsPlainFileName(NamePart(path))) {
        errno = EINVAL;
        return nullptr;
    }
    // Always kNew here, so an existing file at the final name makes this fail.
    return Wrap(OutputFile::CreateUnderWorkingName(path, Creation::kNew, recordFolder, disk), mode);
}

std::unique_ptr<LocalFile> LocalFile::Wrap(OutputFile file, FileMode mode) {
    // An empty OutputFile means it could not be made; errno is left as creation set it.
    if (!file)
        return nullptr;
    // Blocks of 1 or 2 KiB arrive one by one: a larger buffer saves most of the write calls.
    std::setvbuf(file.Stream(), nullptr, _IOFBF, 64 * 1024);
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<LocalFile>(new LocalFile(std::move(file), mode));
}

void LocalFile::Write(std::string_view bytes) {
    // In binary mode no copy is made and `converted` stays empty; text mode writes what WithCrLf
    // returns.
    const std::string converted = mode_ == FileMode::Text ? WithCrLf(bytes) : std::string();
    const std::string_view out = mode_ == FileMode::Text ? std::string_view(converted) : bytes;
    if (!file_.Write(out)) {
        throw std::system_error(errno, std::generic_category(), "cannot write file " + file_.Path());
    }
}

void LocalFile::Close() {
    // When Commit fails, it has removed the file already and kept errno for this message.
    if (file_ && !file_.Commit()) {
        throw std::system_error(errno, std::generic_category(), "cannot write file " + file_.Path());
    }
}

}  // namespace quorbel
