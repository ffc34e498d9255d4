// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/paths.h"

namespace quorbel {

SingleInstanceLock::SingleInstanceLock(const std::string& folder, const std::string& applicationName) {
    const std::string path = JoinPath(folder, applicationName + ".lock");
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        // Without a lock file there is nothing to guard with; refusing to start would be worse.
        held_ = true;
        return;
    }
    int result;
    do {
        result = ::flock(fd_, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    // Only another holder refuses the start; a file system without locks does not.
    held_ = result == 0 || errno != EWOULDBLOCK;
}

SingleInstanceLock::~SingleInstanceLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::string SingleInstanceLock::DefaultFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0') {
        return runtime;
    }
    return TempFolder();
}

}  // namespace quorbel
