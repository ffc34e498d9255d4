// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/av_library.h"

#include <mutex>

#include "components/ffmpeg_licence.h"
#include "platform/program_module.h"

namespace quorbel {

const AvLibrary* LoadAvLibrary(std::string& error) {
    // The three statics hold the outcome of the one load. call_once makes every later call, from
    // any thread, reuse it without loading again.
    static std::once_flag once;
    static const AvLibrary* library = nullptr;
    static std::string failure;
    std::call_once(once, [] {
        library = static_cast<const AvLibrary*>(LoadProgramModule("quorbel-av.so", "QuorbelAvLibrary", failure));
        // A table whose size field differs from this build's sizeof(AvLibrary) is refused, so no
        // call goes through a table of another layout.
        if (library != nullptr && library->size != sizeof(AvLibrary)) {
            library = nullptr;
            failure = "视频模块 quorbel-av.so 与本程序不符";
        }
    });
    error = failure;
    return library;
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
    // When the module is missing, the load error is returned in place of the licence text.
    return av ? av->licence() : error;
}

}  // namespace quorbel
