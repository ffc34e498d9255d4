// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/unique_file_name.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>

namespace quorbel {

UniqueFd CreateUniqueFile(const std::string& prefix, std::string& path) {
    // The counter is shared by all threads, so no two calls in this process try the same number;
    // the random part keeps other processes' names apart.
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = prefix + std::to_string(counter++) + "-" + std::to_string(random() % 1000000);
        // O_EXCL makes the creation itself the claim on the name, and mode 0666 is then narrowed
        // by the umask.
        UniqueFd file(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (file) {
            path = std::move(candidate);
            return file;
        }
        // Any error other than a taken name ends the search at once, leaving that errno.
        if (errno != EEXIST) {
            return {};
        }
    }
    errno = EEXIST;
    return {};
}

bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // Only these errors mean the flag is unsupported; any other, EEXIST included, is returned as
    // it is.
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // The link fails with EEXIST when the name is taken; if the unlink fails, both names remain
    // and false is returned.
    return ::link(from.c_str(), to.c_str()) == 0 && ::unlink(from.c_str()) == 0;
}

}  // namespace quorbel
