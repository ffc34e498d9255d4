// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/av_library.h"

#include <dlfcn.h>

#include <mutex>

#include "components/ffmpeg_licence.h"
#include "platform/paths.h"

namespace quorbel {
namespace {

struct Loaded {
    const AvLibrary* library = nullptr;
    std::string error;
};

// Never closed: the program may call into the module until its very end.
Loaded Load() {
    const std::string path = ModuleFolder() + "/quorbel-av.so";
    Loaded loaded;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        loaded.error = "无法载入视频模块 " + path + "：" + (reason ? reason : "");
        return loaded;
    }
    using Entry = const AvLibrary* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(handle, "QuorbelAvLibrary"));
    const AvLibrary* library = entry ? entry() : nullptr;
    if (library == nullptr || library->size != sizeof(AvLibrary)) {
        loaded.error = "视频模块 " + path + " 与本程序不符";
        return loaded;
    }
    loaded.library = library;
    return loaded;
}

}  // namespace

const AvLibrary* LoadAvLibrary(std::string& error) {
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once, [] { loaded = Load(); });
    error = loaded.error;
    return loaded.library;
}

VideoLength MeasureVideoLength(const std::string& path) {
    std::string error;
    if (const AvLibrary* av = LoadAvLibrary(error)) {
        return av->measureLength(path);
    }
    VideoLength length;
    length.error = error;
    return length;
}

std::string FfmpegLicence() {
    std::string error;
    const AvLibrary* av = LoadAvLibrary(error);
    return av ? av->licence() : error;
}

}  // namespace quorbel
