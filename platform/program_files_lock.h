// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One lock file beside the program's state, "quorbel.lock" in the state folder, keeps two programs (or two logins of
// one user, whose runtime folders differ) off the same files. It carries two locks, a byte of the file each, taken as
// open-file-description locks so that closing another descriptor of the same file never drops them:
// - the window's, held for the life of a window: a second window on the same state does not start;
// - the move's, held by any program while it moves the files of an earlier version into place, so that two first
//   starts never move the same entries at once.
#include <chrono>
#include <string>

#include "platform/file_owners.h"

namespace quorbel {

std::string ProgramFilesLockPath(const std::string& stateFolder);  // stateFolder/quorbel.lock

class ProgramFilesLock {
  public:
    // Opens the lock file, making it and its folder when missing. Where no lock file can be made, or the file system
    // has no locks, every lock is granted: refusing to start would be worse than running unguarded.
    explicit ProgramFilesLock(const std::string& stateFolder);

    // The window's lock, without waiting; false while another process holds it.
    bool TakeWindowLock();
    // The move's lock, waiting up to `patience` for another program's move to end; false when it is still held then.
    bool TakeMoveLock(std::chrono::milliseconds patience);
    void ReleaseMoveLock();

  private:
    UniqueFd fd_;
};

}  // namespace quorbel
