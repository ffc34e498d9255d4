// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/save_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quorbel {
namespace {

// An unset variable and one set to the empty string both give the empty string, so callers treat
// them alike.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// A lone "/" is kept so the root stays the root, while "/a//" becomes "/a".
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// Spaces, tabs and carriage returns are cut from both ends, so lines ending in CRLF still match; a
// line of nothing but these gives an empty view.
std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string VideosFolderFromUserDirs(std::string_view userDirs, std::string_view home) {
    constexpr std::string_view kKey = "XDG_VIDEOS_DIR=";
    std::string found;
    while (!userDirs.empty()) {
        const size_t end = userDirs.find('\n');
        const std::string_view line = Trim(userDirs.substr(0, end));
        userDirs = end == std::string_view::npos ? std::string_view() : userDirs.substr(end + 1);
        // The key must open the trimmed line exactly, so a commented line such as "#
        // XDG_VIDEOS_DIR=..." is passed over.
        if (line.substr(0, kKey.size()) != kKey) {
            continue;
        }
        std::string_view value = line.substr(kKey.size());
        // Quotes are taken off only when they stand at both ends.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        std::string folder;
        // "$HOME" is expanded only as a whole first word: with home "/home/u", "$HOME/Videos"
        // becomes "/home/u/Videos", while "$HOMEX" stays as it is and is then refused as relative.
        if (value.substr(0, 5) == "$HOME" && (value.size() == 5 || value[5] == '/')) {
            folder = std::string(home) + std::string(value.substr(5));
        } else {
            folder = std::string(value);
        }
        found = folder;  // the last assignment wins, as in a shell
    }
    found = WithoutTrailingSlash(found);
    // Both sides are compared without trailing slashes, so "$HOME/" also counts as the home folder
    // and gives empty.
    if (found.empty() || found.front() != '/' || found == WithoutTrailingSlash(std::string(home))) {
        return {};
    }
    return found;
}

std::string SaveFolderBase() {
    std::string home = WithoutTrailingSlash(Env("HOME"));
    // The "/" fallback keeps every later join absolute.
    if (home.empty()) {
        home = "/";
    }
    std::string config = Env("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored just like a missing one.
    if (config.empty() || config.front() != '/') {
        config = home + "/.config";
    }
    std::ifstream file(WithoutTrailingSlash(config) + "/user-dirs.dirs", std::ios::binary);
    // A missing or unreadable user-dirs file, like one naming no usable folder, falls through to
    // the home folder.
    if (file) {
        std::ostringstream text;
        text << file.rdbuf();
        const std::string videos = VideosFolderFromUserDirs(text.str(), home);
        if (!videos.empty()) {
            return videos;
        }
    }
    return home;
}

std::string ResolveSaveFolder(std::string_view folder, std::string_view base) {
    if (folder.empty() || folder.front() == '/') {
        return std::string(folder);
    }
    const std::filesystem::path joined = std::filesystem::path(base) / std::filesystem::path(folder);
    // For example, base "/v" with "a/../b" gives "/v/b", and "." gives "/v/", from which the slash
    // is then cut.
    std::string tidy = joined.lexically_normal().string();
    return WithoutTrailingSlash(tidy.empty() ? std::string(base) : tidy);
}

std::string ResolveSaveFolder(std::string_view folder) {
    // The environment and the user-dirs file are read again on every call.
    return ResolveSaveFolder(folder, SaveFolderBase());
}

}  // namespace quorbel
