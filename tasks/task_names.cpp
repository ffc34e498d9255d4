#include "tasks/task_names.h"

#include "platform/paths.h"

namespace quorbel {

// UTF-8 never places an ASCII byte inside a multibyte character, so plain byte searches are safe here.

std::string TrimNameSuffix(const std::string& saveName) {
    const size_t bracket = saveName.rfind('(');
    if (bracket == std::string::npos) {
        return saveName;
    }
    return saveName.substr(0, bracket);
}

bool IsUsableSaveName(const std::string& saveName) {
    return !saveName.empty() && saveName.front() != '.';
}

std::string VideoFileExtension(const TaskRecord& task) {
    if (task.partUrls.empty()) {
        return "flv";
    }
    const std::string& first = task.partUrls.front();
    const size_t dot = first.rfind('.');
    const std::string extension = dot == std::string::npos ? first : first.substr(dot + 1);
    return IsPlainFileName("x." + extension) ? extension : "flv";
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
