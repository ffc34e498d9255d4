// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/file_write.h"
#include "platform/paths.h"
#include "platform/unique_file_name.h"

namespace quorbel {

UniqueFile CreateFileAt(const std::string& path, Creation creation) {
    // With kNew, O_EXCL makes the open fail when anything is at the path, a link included;
    // otherwise an existing file is cut to zero length.
    const int how = creation == Creation::kNew ? O_EXCL : O_TRUNC;
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link instead of
    // writing through it; 0666 is narrowed by the umask.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | how, 0666));
    if (!fd) {
        return nullptr;
    }
    // fdopen takes the descriptor over only when it succeeds; Release then keeps UniqueFd from
    // closing what the stream owns, and on failure UniqueFd closes it.
    UniqueFile file(::fdopen(fd.Get(), "w+b"));
    if (file) {
        fd.Release();
    }
    return file;
}

OutputFile::OutputFile(UniqueFile file, std::string path, WriteLimit limit, bool followLinks)
    : file_(std::move(file)), path_(std::move(path)), limit_(limit), followLinks_(followLinks) {
    struct stat made {};
    // Only a regular file is ever removed: a device such as /dev/null stays whatever happens.
    if (::fstat(::fileno(file_.get()), &made) == 0 && S_ISREG(made.st_mode)) {
        // Device and inode name this one file, so Remove deletes only it; inode_ left at 0 means
        // there is nothing to remove.
        device_ = made.st_dev;
        inode_ = made.st_ino;
    }
}

OutputFile OutputFile::Create(const std::string& path, Creation creation, WriteLimit limit) {
    UniqueFile file = CreateFileAt(path, creation);
    if (!file) {
        return {};
    }
    return OutputFile(std::move(file), path, limit, false);
}

OutputFile OutputFile::CreateNamedByUser(const std::string& path, WriteLimit limit) {
    // fopen follows links and replaces an existing file; followLinks_ makes Remove look through
    // the link to the file made.
    UniqueFile file = OpenFile(path, "wbe");
    if (!file) {
        return {};
    }
    return OutputFile(std::move(file), path, limit, true);
}

OutputFile OutputFile::CreateUnderWorkingName(const std::string& path, Creation creation,
                                              const std::string& recordFolder, WriteLimit limit) {
    // The working file has another name, so a file at the final name is refused here; for kNew,
    // GiveFinalName's RenameWithoutReplacing refuses one that appears meanwhile.
    if (creation == Creation::kNew && PathExists(path)) {
        errno = EEXIST;
        return {};
    }
    auto unfinished = std::make_unique<UnfinishedFile>(path + ".part", recordFolder);
    if (!unfinished->Fd()) {
        return {};
    }
    // dup gives the stream a descriptor of its own, so closing the stream leaves the
    // UnfinishedFile's descriptor open and the other way round.
    UniqueFd fd(::dup(unfinished->Fd().Get()));
    UniqueFile file(fd ? ::fdopen(fd.Get(), "w+b") : nullptr);
    if (!file) {
        return {};
    }
    fd.Release();
    // The owner removes the working file by its identity, like any file it made; the record stays with it.
    unfinished->Keep();
    OutputFile output(std::move(file), path, limit, false);
    output.working_ = unfinished->Path();
    output.creation_ = creation;
    output.unfinished_ = std::move(unfinished);
    return output;
}

OutputFile::~OutputFile() {
    // A file never committed is removed with its owner.
    Discard();
}

// Setting device_ and inode_ to 0 in the moved-from object keeps its destructor from removing the
// file this object now owns.
OutputFile::OutputFile(OutputFile&& other) noexcept
    : file_(std::move(other.file_)),
      path_(std::move(other.path_)),
      working_(std::move(other.working_)),
      creation_(other.creation_),
      unfinished_(std::move(other.unfinished_)),
      limit_(other.limit_),
      device_(std::exchange(other.device_, 0)),
      inode_(std::exchange(other.inode_, 0)),
      followLinks_(other.followLinks_) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        // The file this object held goes first, as its destructor would do.
        Discard();
        file_ = std::move(other.file_);
        path_ = std::move(other.path_);
        working_ = std::move(other.working_);
        creation_ = other.creation_;
        unfinished_ = std::move(other.unfinished_);
        limit_ = other.limit_;
        device_ = std::exchange(other.device_, 0);
        inode_ = std::exchange(other.inode_, 0);
        followLinks_ = other.followLinks_;
    }
    return *this;
}

bool OutputFile::Write(const void* data, size_t size) {
    // Zero bytes succeed without touching the stream; a short count fails with errno from
    // WriteFileBytes.
    return size == 0 || WriteFileBytes(data, size, file_.get(), limit_) == size;
}

bool OutputFile::Commit() {
    // A file under a working name reaches the disk before its final name does, so that even a power cut leaves
    // either no file or a whole one under that name.
    const bool flushed =
        working_.empty() || (file_ != nullptr && std::fflush(file_.get()) == 0 && ::fsync(::fileno(file_.get())) == 0);
    // CloseFile runs first in every case, so the stream is gone even when the flush failed; errno
    // of the failing step is kept across Remove.
    if (!CloseFile(std::move(file_)) || !flushed || !GiveFinalName()) {
        const int error = errno;
        Remove();
        errno = error;
        return false;
    }
    // A committed file is no longer removed by the destructor.
    inode_ = 0;
    return true;
}

bool OutputFile::GiveFinalName() {
    if (working_.empty()) {
        return true;
    }
    // With kNew the rename fails when something took the final name meanwhile; otherwise rename
    // replaces what is there.
    const bool named = creation_ == Creation::kNew ? RenameWithoutReplacing(working_, path_)
                                                   : ::rename(working_.c_str(), path_.c_str()) == 0;
    if (!named) {
        return false;
    }
    working_.clear();
    unfinished_.reset();
    SyncFolderOf(path_);
    return true;
}

void OutputFile::Discard() {
    // The stream is closed before the file is removed.
    file_.reset();
    Remove();
    unfinished_.reset();
}

void OutputFile::Remove() {
    // 0 when no regular file was made, or it was committed, removed already or moved away.
    if (inode_ == 0) {
        return;
    }
    const int error = errno;
    struct stat now {};
    // The name goes, as a link made by the user would when followed; its target then is the file made.
    const std::string& path = WrittenPath();
    // The identity check leaves alone anything that took the name since the file was made.
    const int found = followLinks_ ? ::stat(path.c_str(), &now) : ::lstat(path.c_str(), &now);
    if (found == 0 && now.st_dev == device_ && now.st_ino == inode_) {
        ::unlink(path.c_str());
    }
    // Cleared whether or not the unlink ran, so removal is tried at most once.
    inode_ = 0;
    // errno is restored so that Commit reports the failure that caused the removal.
    errno = error;
}

}  // namespace quorbel
