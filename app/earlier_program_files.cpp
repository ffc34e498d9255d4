// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/earlier_program_files.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/partial_files.h"
#include "platform/paths.h"
#include "platform/program_files_lock.h"
#include "platform/unique_file_name.h"
#include "tasks/task_file.h"

namespace quorbel {
namespace {

namespace fs = std::filesystem;

// How long a start waits for another program's move of the same files; a move takes milliseconds.
constexpr std::chrono::seconds kMovePatience{10};

// A rename where nothing has the new name, or, across file systems, a copy under a working name that takes the new
// name only when whole. An entry that is gone meanwhile was moved by another program: nothing to do, and nothing of
// the new place is ever removed but this program's own working copy.
void MoveEntry(const fs::path& from, const fs::path& to) {
    if (PathExists(to.string()) || RenameWithoutReplacing(from.string(), to.string())) {
        return;
    }
    if (errno != EXDEV) {
        return;  // ENOENT: another program moved it; EEXIST: the new place was taken meanwhile
    }
    std::error_code error;
    const fs::path working = to.string() + ".moving-" + std::to_string(::getpid());
    fs::copy(from, working, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (!error && RenameWithoutReplacing(working.string(), to.string())) {
        fs::remove_all(from, error);
        return;
    }
    fs::remove_all(working, error);
}

struct Entry {
    fs::path from;
    fs::path to;
};

// The entries of the earlier folder and where each goes; only those whose new place is free.
std::vector<Entry> EntriesToMove(const std::string& earlier, const std::string& programFolder,
                                 const std::string& stateFolder) {
    const fs::path taskFile = fs::path(TaskFilePath(earlier)).filename();
    const fs::path unfinished = fs::path(UnfinishedFilesFolder(earlier)).filename();
    std::vector<Entry> entries;  // listed first: a folder read while its entries leave may skip some
    std::error_code error;
    for (fs::directory_iterator it(earlier, error), end; !error && it != end; it.increment(error)) {
        const fs::path name = it->path().filename();
        const bool state = name == taskFile || name == unfinished;
        fs::path to = fs::path(state ? stateFolder : programFolder) / name;
        if (!PathExists(to.string())) {
            entries.push_back({it->path(), std::move(to)});
        }
    }
    return entries;
}

}  // namespace

void MoveEarlierProgramFiles(const std::string& earlier, const std::string& programFolder,
                             const std::string& stateFolder) {
    std::error_code error;
    if (earlier.empty() || !fs::is_directory(fs::symlink_status(earlier, error))) {
        return;
    }
    // Entries kept back because their new place is taken stay for good: a start with nothing to move takes no lock.
    if (EntriesToMove(earlier, programFolder, stateFolder).empty()) {
        fs::remove(earlier, error);  // only when empty
        return;
    }
    ProgramFilesLock lock(stateFolder);
    if (!lock.TakeMoveLock(kMovePatience)) {
        return;  // another program is still moving them; what it has not moved stays where it was
    }
    fs::create_directories(programFolder, error);
    for (const Entry& entry : EntriesToMove(earlier, programFolder, stateFolder)) {
        MoveEntry(entry.from, entry.to);
    }
    fs::remove(earlier, error);  // only when empty
}

void MoveEarlierProgramFiles() {
    MoveEarlierProgramFiles(EarlierProgramFolder(), ProgramFolder(), StateFolder());
}

}  // namespace quorbel
