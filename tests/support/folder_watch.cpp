// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/folder_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace quorbel::testing {
namespace {

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

bool WaitForFolder(const std::string& folder, const std::function<bool()>& ready, std::chrono::milliseconds guard) {
    constexpr uint32_t kChanges =
        IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB;
    Descriptor watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    // Watched before the first look, so that no change between the look and the wait goes unnoticed.
    if (watch.Get() < 0 || ::inotify_add_watch(watch.Get(), folder.c_str(), kChanges) < 0) {
        throw std::runtime_error("cannot watch " + folder + ": " + std::strerror(errno));
    }
    // Subfolders too (a program's working folder inside TEMP), each watched before the look that follows.
    const auto watchSubfolders = [&] {
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
             entry.increment(error)) {
            if (entry->is_directory(error) && !entry->is_symlink(error)) {
                ::inotify_add_watch(watch.Get(), entry->path().c_str(), kChanges);
            }
        }
    };
    const auto deadline = std::chrono::steady_clock::now() + guard;
    for (watchSubfolders(); !ready(); watchSubfolders()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd event{watch.Get(), POLLIN, 0};
        const int polled = ::poll(&event, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno != EINTR) {
            throw std::runtime_error(std::string("cannot wait for a change: ") + std::strerror(errno));
        }
        // The events say only that something changed; ready() looks at what.
        char events[4096];
        while (::read(watch.Get(), events, sizeof events) > 0) {
        }
    }
    return true;
}

}  // namespace quorbel::testing
