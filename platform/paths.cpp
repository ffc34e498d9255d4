// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "build_config.h"

namespace quorbel {
namespace {

std::string EnvOr(const char* name, std::string fallback) {
    const char* value = std::getenv(name);
    // A variable set to the empty string counts as unset.
    return value && *value ? std::string(value) : fallback;
}

std::string StripTrailingSlash(std::string path) {
    // The check on size keeps "/" by itself intact.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::filesystem::path ExecutablePath() {
    std::error_code error;
    // When the link cannot be read, the error is kept and an empty path comes back; callers turn
    // that into a fallback.
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

// A program in the folder the build installs into is an installed one, even when its user may write there (root).
bool IsInstallFolder(const std::string& folder) {
    std::error_code error;
    // equivalent reports an error when either folder is missing, and that counts as not the
    // install folder.
    return std::filesystem::equivalent(folder, QUORBEL_INSTALL_BINDIR, error) && !error;
}

bool RunFromBuildFolder() {
    const std::string folder = ExecutableFolder();
    // Writability alone is not enough, because root can write into the install folder too.
    return access(folder.c_str(), W_OK) == 0 && !IsInstallFolder(folder);
}

// Run from a build folder, the program keeps its files beside itself; installed, in the user's own folder of the
// kind, created on first use.
std::string OwnFolder(const char* xdgVariable, const char* underHome) {
    if (RunFromBuildFolder()) {
        return ExecutableFolder();
    }
    // Without HOME, the defaults fall under /tmp.
    const std::string home = EnvOr("HOME", "/tmp");
    const std::string own = StripTrailingSlash(EnvOr(xdgVariable, home + underHome)) + "/quorbel";
    std::error_code error;
    // A failure to create the folder is ignored; the path comes back all the same, and writing
    // there fails later.
    std::filesystem::create_directories(own, error);
    return own;
}

}  // namespace

std::string ModuleFolder() {
    return IsInstallFolder(ExecutableFolder()) ? QUORBEL_INSTALL_MODULEDIR : QUORBEL_BUILD_MODULEDIR;
}

std::string ExecutableFolder() {
    const std::filesystem::path exe = ExecutablePath();
    // Falls back to "." when the executable's path is unknown.
    return exe.empty() ? std::string(".") : exe.parent_path().string();
}

std::string ApplicationName() {
    const std::filesystem::path exe = ExecutablePath();
    // stem drops only the last extension.
    return exe.empty() ? std::string("quorbel") : exe.stem().string();
}

std::string ProgramFolder() {
    return OwnFolder("XDG_CONFIG_HOME", "/.config");
}

std::string StateFolder() {
    return OwnFolder("XDG_STATE_HOME", "/.local/state");
}

std::string EarlierProgramFolder() {
    if (RunFromBuildFolder()) {
        return {};
    }
    const std::string home = EnvOr("HOME", "/tmp");
    // This folder is only named, never created.
    return StripTrailingSlash(EnvOr("XDG_DATA_HOME", home + "/.local/share")) + "/quorbel";
}

std::string TempFolder() {
    // TEMP wins over TMPDIR. For example, with TEMP unset and TMPDIR "/var/tmp/", the result is
    // "/var/tmp".
    return StripTrailingSlash(EnvOr("TEMP", EnvOr("TMPDIR", "/tmp")));
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    // An empty folder gives "/name".
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (char c : name) {
        // The cast to unsigned char keeps bytes of 0x80 and above, as used in UTF-8 names, out of
        // the control range, so they are allowed.
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

std::string_view NamePart(std::string_view path) {
    const size_t slash = path.rfind('/');
    // A path ending in "/" gives an empty name.
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool PathExists(const std::string& path) {
    struct stat info {};
    // lstat does not follow links, so a dangling symlink still counts as existing.
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace quorbel
