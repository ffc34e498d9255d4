// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/own_file_damage.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/unique_file_name.h"

namespace quorbel {

// Each try takes a name that is free at that moment; a taken name moves on to the next suffix, and
// any other failure stops at once because another suffix would not help.
std::string SetDamagedFileAside(const std::string& path) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    // The stamp is local time and 15 characters long, so the 32-byte buffer always holds it.
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = path + ".damaged-" + stamp;
    // Tries the bare stamped name first, then "-2" up to "-999".
    for (int n = 1; n < 1000; ++n) {
        const std::string aside = n == 1 ? base : base + "-" + std::to_string(n);
        if (RenameWithoutReplacing(path, aside)) {
            return aside;
        }
        // The check relies on a failed move leaving EEXIST in errno when the name is taken.
        if (errno != EEXIST) {
            return {};
        }
    }
    // All 999 names were taken; EEXIST lets the caller's strerror still give a reason.
    errno = EEXIST;
    return {};
}

DamagedFile OwnFileDamage::Found(const std::string& path, const std::string& reason) {
    // keptAs and failure start empty, so a run that only reads records both as empty.
    DamagedFile file{path, reason, {}, {}};
    if (setAside_) {
        file.keptAs = SetDamagedFileAside(path);
        if (file.keptAs.empty()) {
            file.failure = std::strerror(errno);
        }
    }
    // Only the list is guarded; the move above runs outside the lock, so a slow rename never holds
    // up other loaders.
    std::lock_guard lock(mutex_);
    found_.push_back(file);
    return file;
}

std::vector<DamagedFile> OwnFileDamage::Take() {
    std::lock_guard lock(mutex_);
    // The stored list is left empty, so each file is handed out once.
    return std::exchange(found_, {});
}

std::string DescribeDamagedFile(const DamagedFile& file) {
    std::string text = file.path + " does not read as whole (" + file.reason + ")";
    if (!file.keptAs.empty()) {
        return text + "; it was kept as " + file.keptAs;
    }
    if (!file.failure.empty()) {
        return text + "; it could not be moved aside: " + file.failure;
    }
    return text + "; it was left as it is and not used";
}

}  // namespace quorbel
