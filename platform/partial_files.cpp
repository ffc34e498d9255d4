#include "platform/partial_files.h"

#include <cstdio>

namespace quorbel {

void PartialFiles::Add(const std::string& path) {
    std::lock_guard lock(mutex_);
    paths_.push_back(path);
}

void PartialFiles::Clear() {
    std::lock_guard lock(mutex_);
    paths_.clear();
}

void PartialFiles::RemoveAll() {
    std::vector<std::string> paths;
    {
        std::lock_guard lock(mutex_);
        paths.swap(paths_);
    }
    for (const std::string& path : paths) {
        std::remove(path.c_str());
    }
}

std::vector<std::string> PartialFiles::Paths() const {
    std::lock_guard lock(mutex_);
    return paths_;
}

}  // namespace quorbel
