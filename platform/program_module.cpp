// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program_module.h"

#include <dlfcn.h>

#include "platform/paths.h"

namespace quorbel {

const void* LoadProgramModule(const std::string& fileName, const char* entry, std::string& error) {
    const std::string path = ModuleFolder() + "/" + fileName;
    // Never closed: the program may call into the module until its very end.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        error = "无法载入模块 " + path + "：" + (reason ? reason : "");
        return nullptr;
    }
    using Entry = const void* (*)();
    const auto table = reinterpret_cast<Entry>(::dlsym(handle, entry));
    const void* loaded = table ? table() : nullptr;
    if (loaded == nullptr) {
        error = "模块 " + path + " 与本程序不符";
    }
    return loaded;
}

}  // namespace quorbel
