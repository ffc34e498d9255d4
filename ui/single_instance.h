// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Only one copy of the program runs per executable name: a lock file named after the executable's base name in
// $XDG_RUNTIME_DIR (else the TEMP folder), held with flock for the life of the process.
#include <string>

namespace quorbel {

class SingleInstanceLock {
  public:
    // Takes the lock of the application name in the folder; Held() tells whether this process got it.
    SingleInstanceLock(const std::string& folder, const std::string& applicationName);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // False when another process holds it.
    bool Held() const { return held_; }

    // $XDG_RUNTIME_DIR when set, else the TEMP folder.
    static std::string DefaultFolder();

  private:
    int fd_ = -1;
    bool held_ = false;
};

}  // namespace quorbel
