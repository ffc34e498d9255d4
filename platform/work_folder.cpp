// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/work_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/file_error.h"
#include "platform/paths.h"

namespace quorbel {
namespace {

constexpr std::string_view kWorkPrefix = "quorbel-work-";
constexpr std::string_view kJobPrefix = "quorbel-job-";
constexpr const char* kLockName = ".lock";
// A lock file this young may belong to a process that has made it but not locked it yet.
constexpr auto kLockGrace = std::chrono::seconds(10);

// temp is the TEMP folder the folder was made in; lock keeps the flock for as long as the entry
// lives, and closing it releases the lock.
struct OwnFolder {
    std::string temp;
    std::string path;
    UniqueFd lock;
};

// The folders this process made; removed when the process ends normally.
class OwnFolders {
  public:
    // This is the destructor of a function-local static, so it runs at a normal exit but not when
    // the process is killed or leaves through _exit.
    ~OwnFolders() { RemoveAll(); }

    // Only a folder of the same TEMP that still exists as a real directory is reused, checked with
    // lstat so a link is not followed; otherwise a new one is made and the stale entry stays
    // listed until RemoveAll.
    std::string ForTemp(const std::string& temp) {
        std::lock_guard lock(mutex_);
        for (const OwnFolder& folder : folders_) {
            struct stat info {};
            if (folder.temp == temp && ::lstat(folder.path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
                return folder.path;
            }
        }
        OwnFolder made{temp, MakeFolder(temp, kWorkPrefix), {}};
        made.lock = UniqueFd(
            ::open(JoinPath(made.path, kLockName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        // errno is saved before remove_all can change it, and the folder is removed so that no
        // lockless folder of a living process is left behind.
        if (!made.lock || ::flock(made.lock.Get(), LOCK_EX) != 0) {
            const int error = errno;
            std::error_code ignored;
            std::filesystem::remove_all(made.path, ignored);
            throw FileError::FromErrno(JoinPath(made.path, kLockName), error);
        }
        folders_.push_back(std::move(made));
        return folders_.back().path;
    }

    bool Holds(const std::string& path) {
        std::lock_guard lock(mutex_);
        for (const OwnFolder& folder : folders_) {
            if (folder.path == path) {
                return true;
            }
        }
        return false;
    }

    void RemoveAll() {
        std::lock_guard lock(mutex_);
        for (const OwnFolder& folder : folders_) {
            std::error_code ignored;
            std::filesystem::remove_all(folder.path, ignored);
        }
        folders_.clear();
    }

    // mkdtemp replaces the XXXXXX in place and makes the folder with mode 0700.
    static std::string MakeFolder(const std::string& temp, std::string_view prefix) {
        std::string pattern = JoinPath(temp, std::string(prefix) + "XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw FileError::FromErrno(pattern);
        }
        return pattern;
    }

  private:
    std::mutex mutex_;
    std::vector<OwnFolder> folders_;
};

OwnFolders& Own() {
    static OwnFolders folders;
    return folders;
}

// Age is judged by mtime: a lock file changed three seconds ago is young under the ten-second
// grace.
bool IsYoung(const struct stat& info) {
    const auto changed = std::chrono::system_clock::from_time_t(info.st_mtime);
    return std::chrono::system_clock::now() - changed < kLockGrace;
}

// Whether no running process holds the folder: its lock file can be locked, or it never got one and is no longer
// new.
bool IsAbandoned(const std::string& folder, const struct stat& folderInfo) {
    const UniqueFd lock(::open(JoinPath(folder, kLockName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!lock) {
        // Without a lock file, the folder counts as abandoned only when the file is really absent
        // and the folder itself is past the grace; any other open error keeps it.
        return errno == ENOENT && !IsYoung(folderInfo);
    }
    struct stat info {};
    if (::fstat(lock.Get(), &info) != 0 || !S_ISREG(info.st_mode) || IsYoung(info)) {
        return false;
    }
    // The lock taken here is released when `lock` closes at return, before the caller removes the
    // folder.
    return ::flock(lock.Get(), LOCK_EX | LOCK_NB) == 0;
}

}  // namespace

std::string WorkFolder() {
    return Own().ForTemp(TempFolder());
}

UniqueFile CreateWorkFile(const std::string& path, const char* mode) {
    // The old file is unlinked so that the O_EXCL creation can succeed; a name that is already
    // absent is fine.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return nullptr;
    }
    // A "+" mode reads as well, and fdopen needs a descriptor opened for reading and writing to
    // match it.
    const bool reads = std::string_view(mode).find('+') != std::string_view::npos;
    const int fd = ::open(path.c_str(), (reads ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return nullptr;
    }
    UniqueFile file(::fdopen(fd, mode));
    if (!file) {
        // On a failed fdopen the descriptor is closed here, and the errno of that failure is kept
        // for the caller.
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

std::string MakeDetachedWorkFolder() {
    // The folder is not registered in Own() and gets no lock file, so it is not removed at exit;
    // its prefix differs from kWorkPrefix, so RemoveAbandonedWorkFolders never looks at it.
    return OwnFolders::MakeFolder(TempFolder(), kJobPrefix);
}

void RemoveAbandonedWorkFolders() {
    std::error_code error;
    // An error in listing TEMP ends the scan quietly, leaving the rest of the entries alone.
    for (std::filesystem::directory_iterator entry(TempFolder(), error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.compare(0, kWorkPrefix.size(), kWorkPrefix) != 0) {
            continue;
        }
        const std::string path = entry->path().string();
        struct stat info {};
        // lstat makes links fail the directory test; folders of other users and those listed by
        // this process are skipped.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
            Own().Holds(path)) {
            continue;
        }
        if (IsAbandoned(path, info)) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
}

void RemoveOwnWorkFolders() {
    Own().RemoveAll();
}

}  // namespace quorbel
