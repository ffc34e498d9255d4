// SPDX-License-Identifier: GPL-3.0-or-later
#include "tasks/task_names.h"

#include <strings.h>

#include "platform/collision_rename.h"
#include "platform/paths.h"

namespace quorbel {

// UTF-8 never places an ASCII byte inside a multibyte character, so plain byte searches are safe here.

std::string TrimNameSuffix(const std::string& saveName) {
    // A counter after the stamp goes with the stamp.
    const std::string name = WithoutCollisionCounter(saveName);
    const size_t bracket = name.rfind('(');
    if (bracket == std::string::npos) {
        return name;
    }
    return name.substr(0, bracket);
}

bool IsUsableSaveName(const std::string& saveName) {
    return !saveName.empty() && saveName.front() != '.';
}

std::string VideoFileExtension(const TaskRecord& task) {
    if (task.partUrls.empty()) {
        return "flv";
    }
    // The server's address must not choose what kind of file the saved video becomes ("?x=.desktop").
    static constexpr const char* kVideoExtensions[] = {"flv", "hlv", "f4v", "mp4", "m4v", "mkv", "webm", "mov",
                                                       "avi", "wmv", "asf", "ts",  "3gp", "mpg", "mpeg", "rmvb"};
    const std::string& first = task.partUrls.front();
    const size_t dot = first.rfind('.');
    const std::string extension = dot == std::string::npos ? first : first.substr(dot + 1);
    for (const char* known : kVideoExtensions) {
        if (strcasecmp(extension.c_str(), known) == 0) {
            return extension;
        }
    }
    return "flv";
}

std::string SavedVideoExtension(const TaskRecord& task) {
    if (!task.partUrls.empty()) {
        for (const char* remuxed : {"mp4", "mkv"}) {
            if (PathExists(JoinPath(task.saveFolder, task.saveName + "." + remuxed))) {
                return remuxed;
            }
        }
    }
    return VideoFileExtension(task);
}

}  // namespace quorbel
