// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/earlier_program_files.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/partial_files.h"
#include "platform/paths.h"
#include "tasks/task_file.h"

namespace quorbel {
namespace {

namespace fs = std::filesystem;

// A rename, or a copy and a removal when the folders are on different file systems; a copy that fails halfway is
// removed, so the entry is then only where it was.
void MoveEntry(const fs::path& from, const fs::path& to) {
    if (PathExists(to.string())) {
        return;
    }
    std::error_code error;
    fs::rename(from, to, error);
    if (!error) {
        return;
    }
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) {
        fs::remove_all(to, error);
        return;
    }
    fs::remove_all(from, error);
}

}  // namespace

void MoveEarlierProgramFiles(const std::string& earlier, const std::string& programFolder,
                             const std::string& stateFolder) {
    std::error_code error;
    if (earlier.empty() || !fs::is_directory(fs::symlink_status(earlier, error))) {
        return;
    }
    const fs::path taskFile = fs::path(TaskFilePath(earlier)).filename();
    const fs::path unfinished = fs::path(UnfinishedFilesFolder(earlier)).filename();
    std::vector<fs::path> entries;  // listed first: a folder read while its entries leave may skip some
    for (fs::directory_iterator it(earlier, error), end; !error && it != end; it.increment(error)) {
        entries.push_back(it->path());
    }
    for (const fs::path& entry : entries) {
        const fs::path name = entry.filename();
        const bool state = name == taskFile || name == unfinished;
        MoveEntry(entry, fs::path(state ? stateFolder : programFolder) / name);
    }
    fs::remove(earlier, error);  // only when empty
}

void MoveEarlierProgramFiles() {
    MoveEarlierProgramFiles(EarlierProgramFolder(), ProgramFolder(), StateFolder());
}

}  // namespace quorbel
