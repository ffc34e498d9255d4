// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/file_write.h"
#include "platform/paths.h"
#include "platform/unique_file_name.h"

namespace quorbel {
namespace {

// The folder part of a path: "/x/a.task" gives "/x", a bare name gives "." and a file at the root
// gives "/".
std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

constexpr char kTemporaryMark[] = ".tmp-";

}  // namespace

FileReplacement::FileReplacement(std::string path, WriteLimit limit) : path_(std::move(path)), limit_(limit) {
    // The writer's process id leads the name, so that a later start can tell a dead writer's file from a live one's.
    file_ = CreateUniqueFile(path_ + kTemporaryMark + std::to_string(::getpid()) + "-", temporary_);
    // The object stays usable after a failed create: failure_ holds the reason, and every later
    // Write and Commit returns it.
    if (!file_) {
        Fail("create a file beside", path_, errno);
    }
}

FileReplacement::~FileReplacement() {
    // A successful Commit clears temporary_, so only an uncommitted replacement closes and unlinks
    // its new file.
    if (!temporary_.empty()) {
        file_.Close();
        ::unlink(temporary_.c_str());
    }
}

void FileReplacement::Fail(const char* what, const std::string& path, int error) {
    // Only the first failure is kept, so Commit reports the cause rather than a later consequence
    // of it.
    if (failure_.empty()) {
        failure_ = std::string("cannot ") + what + " " + path + ": " + std::strerror(error);
    }
}

bool FileReplacement::Write(std::string_view bytes) {
    if (!failure_.empty()) {
        return false;
    }
    if (!WriteAllBytes(file_.Get(), bytes, written_, limit_)) {
        Fail("write", path_, errno);
        return false;
    }
    return true;
}

std::string FileReplacement::Commit() {
    if (!failure_.empty()) {
        return failure_;
    }
    // The flush comes before the rename, so once the path names the new file, that file's bytes
    // are already on disk.
    if (::fsync(file_.Get()) != 0) {
        Fail("flush", path_, errno);
        return failure_;
    }
    if (!file_.Close()) {
        Fail("close", temporary_, errno);
        return failure_;
    }
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        Fail("replace", path_, errno);
        return failure_;
    }
    // Cleared only after the rename succeeds, because the temporary name is now the path itself
    // and the destructor must not unlink it.
    temporary_.clear();
    SyncFolderOf(path_);
    return {};
}

void SyncFolderOf(const std::string& path) {
    const UniqueFd folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) {
        ::fsync(folder.Get());
    }
}

// Write's result is not checked: a failed write is stored, and Commit returns its reason.
std::string ReplaceFileAtomically(const std::string& path, std::string_view bytes, WriteLimit limit) {
    FileReplacement replacement(path, limit);
    replacement.Write(bytes);
    return replacement.Commit();
}

void RemoveLeftoverReplacements(const std::string& path) {
    const std::string folder = FolderOf(path);
    // For "/x/tivok.task" the prefix is "tivok.task.tmp-", which matches the names the constructor
    // creates for that path.
    const std::string prefix = std::string(NamePart(path)) + kTemporaryMark;
    std::error_code error;
    // An error while opening or stepping through the folder ends the loop quietly; nothing is
    // thrown.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!name.starts_with(prefix)) {
            continue;
        }
        // The name goes on with the writer's process id.
        const char* digits = name.c_str() + prefix.size();
        char* after = nullptr;
        const long pid = std::strtol(digits, &after, 10);
        // Names whose id part has no digits, is not followed by '-', or is not positive are
        // skipped, e.g. "tivok.task.tmp-x1-".
        if (after == digits || *after != '-' || pid <= 0) {
            continue;
        }
        // Signal 0 only checks whether the process exists. A file is removed only on ESRCH, so
        // EPERM (a process of another user) leaves it in place.
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            std::filesystem::remove(entry->path(), ignored);
        }
    }
}

}  // namespace quorbel
