// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/partial_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/paths.h"

namespace quorbel {

void PartialFiles::Add(const std::string& path) {
    std::lock_guard lock(mutex_);
    paths_.push_back(path);
}

void PartialFiles::Clear() {
    std::lock_guard lock(mutex_);
    paths_.clear();
}

// The list is swapped out under the lock and the files are removed outside it. A path added
// meanwhile goes to the new, empty list. A removal that fails, such as for a file already gone, is
// ignored.
void PartialFiles::RemoveAll() {
    std::vector<std::string> paths;
    {
        std::lock_guard lock(mutex_);
        paths.swap(paths_);
    }
    for (const std::string& path : paths) {
        std::remove(path.c_str());
    }
}

std::vector<std::string> PartialFiles::Paths() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can walk it without holding the lock.
    return paths_;
}

namespace {

// The record's name begins with the writer's process id, so that the next start can tell a dead writer's file.
std::string RecordName() {
    static std::atomic<unsigned> counter{0};
    // The process id tells processes apart, and the counter keeps names unique within one process.
    return std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".part-record";
}

bool ProcessEnded(const std::string& recordName) {
    char* after = nullptr;
    const long pid = std::strtol(recordName.c_str(), &after, 10);
    // A name that does not start with a positive decimal number followed by '-' counts as a
    // running writer, so its record stays.
    if (after == recordName.c_str() || *after != '-' || pid <= 0) {
        return false;
    }
    // Signal 0 only checks whether the process exists. Only ESRCH means it is gone. EPERM, for a
    // process of another user, counts as running.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

UnfinishedFile::UnfinishedFile(std::string path, const std::string& recordFolder) : path_(std::move(path)) {
    // O_EXCL together with O_NOFOLLOW fails when anything has the name, a dangling link too. Then
    // fd_ stays empty and no record is made.
    fd_ = UniqueFd(::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd_) {
        return;
    }
    if (recordFolder.empty()) {
        return;
    }
    struct stat info {};
    std::error_code error;
    // Errors are ignored here; a folder that could not be made shows up as a record that cannot be
    // written, and record_ then stays empty.
    std::filesystem::create_directories(recordFolder, error);
    if (::fstat(fd_.Get(), &info) == 0) {
        const std::string record = JoinPath(recordFolder, RecordName());
        std::ostringstream text;
        // The record reads "DEVICE INODE", an LF, then the path, which is the layout
        // RemoveUnfinishedFiles parses.
        text << info.st_dev << ' ' << info.st_ino << '\n' << path_;
        // An empty result is taken as success. Otherwise record_ stays empty, and the destructor
        // has no record to remove.
        if (ReplaceFileAtomically(record, text.str()).empty()) {
            record_ = record;
        }
    }
}

UnfinishedFile::~UnfinishedFile() {
    // Removes the file only when this object created it, so a name that was already taken (EEXIST)
    // is never unlinked.
    if (fd_ && !keep_) {
        ::unlink(path_.c_str());
    }
    if (!record_.empty()) {
        ::unlink(record_.c_str());
    }
}

std::string UnfinishedFilesFolder(const std::string& programFolder) {
    return JoinPath(programFolder, "unfinished");
}

void RemoveUnfinishedFiles(const std::string& recordFolder) {
    std::error_code error;
    // An error, such as a missing folder, ends the walk at once without removing anything.
    for (std::filesystem::directory_iterator entry(recordFolder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!name.ends_with(".part-record") || !ProcessEnded(name)) {
            continue;
        }
        std::ifstream record(entry->path());
        unsigned long long device = 0;
        unsigned long long inode = 0;
        std::string path;
        // record.get() checks for the single LF between the identity and the path.
        if (record >> device >> inode && record.get() == '\n' && std::getline(record, path) && !path.empty()) {
            struct stat info {};
            // lstat does not follow a link. Only a regular file with the recorded device and inode
            // is removed, so a file another program later put under the name stays.
            if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_dev == device &&
                info.st_ino == inode) {
                ::unlink(path.c_str());
            }
        }
        std::error_code ignored;
        // The record goes whether or not the file matched or the record could be parsed, so a dead
        // writer's record is handled once.
        std::filesystem::remove(entry->path(), ignored);
    }
}

}  // namespace quorbel
