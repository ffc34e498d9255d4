#include "tests/support/folder_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
    Descriptor watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    // Watched before the first look, so that no change between the look and the wait goes unnoticed.
    if (watch.Get() < 0 || ::inotify_add_watch(watch.Get(), folder.c_str(),
                                               IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM |
                                                   IN_DELETE | IN_ATTRIB) < 0) {
        throw std::runtime_error("cannot watch " + folder + ": " + std::strerror(errno));
    }
    const auto deadline = std::chrono::steady_clock::now() + guard;
    while (!ready()) {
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
