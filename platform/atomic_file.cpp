#include "platform/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

namespace quorbel {
namespace {

std::atomic<long long> fullDiskAfter{-1};

std::string Failure(const char* what, const std::string& path, int error) {
    return std::string("cannot ") + what + " " + path + ": " + std::strerror(error);
}

// Closes the descriptor and removes the temporary file unless it was renamed into place.
class TemporaryFile {
public:
    ~TemporaryFile() {
        if (fd >= 0) {
            ::close(fd);
        }
        if (!path.empty()) {
            ::unlink(path.c_str());
        }
    }
    int fd = -1;
    std::string path;
};

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

constexpr char kTemporaryMark[] = ".tmp-";

// Opens a new file beside the target with a name no other writer uses. The mode follows the umask as an ordinary
// file creation does.
bool CreateBeside(const std::string& path, TemporaryFile& file) {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = path + kTemporaryMark + std::to_string(::getpid()) + "-" + std::to_string(counter++) +
                                "-" + std::to_string(random() % 1000000);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            file.fd = fd;
            file.path = std::move(candidate);
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    errno = EEXIST;
    return false;
}

bool WriteAll(int fd, std::string_view bytes) {
    long long budget = fullDiskAfter.load();
    while (!bytes.empty()) {
        size_t chunk = bytes.size();
        if (budget >= 0) {
            if (budget == 0) {
                errno = ENOSPC;
                return false;
            }
            chunk = std::min<size_t>(chunk, static_cast<size_t>(budget));
        }
        const ssize_t written = ::write(fd, bytes.data(), chunk);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (budget >= 0) {
            budget -= written;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

}  // namespace

std::string ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
    TemporaryFile file;
    if (!CreateBeside(path, file)) {
        return Failure("create a file beside", path, errno);
    }
    if (!WriteAll(file.fd, bytes)) {
        return Failure("write", path, errno);
    }
    if (::fsync(file.fd) != 0) {
        return Failure("flush", path, errno);
    }
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0) {
        return Failure("close", file.path, errno);
    }
    if (::rename(file.path.c_str(), path.c_str()) != 0) {
        return Failure("replace", path, errno);
    }
    file.path.clear();
    // The rename itself reaches the disk with the folder; without this a crash could bring back the old file.
    const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

void RemoveLeftoverReplacements(const std::string& path) {
    const std::string folder = FolderOf(path);
    const std::string prefix = path.substr(path.rfind('/') + 1) + kTemporaryMark;
    std::error_code error;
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
        if (after == digits || *after != '-' || pid <= 0) {
            continue;
        }
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            std::filesystem::remove(entry->path(), ignored);
        }
    }
}

long long FullDiskLimit() { return fullDiskAfter.load(); }

size_t WriteFileBytes(const void* data, size_t size, std::FILE* file) {
    const long long limit = fullDiskAfter.load();
    if (limit < 0) {
        return std::fwrite(data, 1, size, file);
    }
    const long position = std::ftell(file);
    const size_t room = position < 0 || position >= limit ? 0 : static_cast<size_t>(limit - position);
    const size_t written = std::fwrite(data, 1, std::min(size, room), file);
    if (written < size) {
        errno = ENOSPC;
    }
    return written;
}

ScopedFullDisk::ScopedFullDisk(long long bytesBeforeFull) { fullDiskAfter.store(bytesBeforeFull); }

ScopedFullDisk::~ScopedFullDisk() { fullDiskAfter.store(-1); }

}  // namespace quorbel
