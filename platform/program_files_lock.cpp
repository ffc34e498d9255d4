// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program_files_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include "platform/paths.h"

namespace quorbel {
namespace {

// Two separate one-byte ranges of the same file, so the window lock and the move lock never
// conflict with each other.
constexpr off_t kWindowByte = 0;
constexpr off_t kMoveByte = 1;

enum class Lock { kTaken, kHeldElsewhere, kUnsupported };

Lock SetLock(int fd, off_t byte, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    int result;
    do {
        // F_OFD_SETLK never waits. Open-file-description locks conflict with any other open of the
        // file, one in this same process too. A signal that interrupts the call makes it try
        // again.
        result = ::fcntl(fd, F_OFD_SETLK, &lock);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        return Lock::kTaken;
    }
    // Only EAGAIN or EACCES mean another holder. Other errors, such as a filesystem without these
    // locks, are reported as unsupported.
    return errno == EAGAIN || errno == EACCES ? Lock::kHeldElsewhere : Lock::kUnsupported;
}

}  // namespace

std::string ProgramFilesLockPath(const std::string& stateFolder) {
    return JoinPath(stateFolder, "quorbel.lock");
}

ProgramFilesLock::ProgramFilesLock(const std::string& stateFolder) {
    std::error_code ignored;
    std::filesystem::create_directories(stateFolder, ignored);
    // O_NONBLOCK keeps a FIFO at the name from hanging the open, and O_NOFOLLOW refuses a link. A
    // failed open leaves fd_ empty.
    fd_ = UniqueFd(::open(ProgramFilesLockPath(stateFolder).c_str(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
}

bool ProgramFilesLock::TakeWindowLock() {
    // A missing lock file or a lock that is not supported counts as taken; only a lock held
    // elsewhere refuses. The lock lasts until fd_ is closed.
    return !fd_ || SetLock(fd_.Get(), kWindowByte, F_WRLCK) != Lock::kHeldElsewhere;
}

bool ProgramFilesLock::TakeMoveLock(std::chrono::milliseconds patience) {
    if (!fd_) {
        return true;
    }
    // A patience of zero still gives exactly one try before giving up.
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (SetLock(fd_.Get(), kMoveByte, F_WRLCK) != Lock::kHeldElsewhere) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= giveUp) {
            return false;
        }
        // A move takes milliseconds; polling keeps the wait bounded without a timer signal.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void ProgramFilesLock::ReleaseMoveLock() {
    if (fd_) {
        // The result is ignored; nothing is done when the unlock fails.
        SetLock(fd_.Get(), kMoveByte, F_UNLCK);
    }
}

}  // namespace quorbel
