// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/fuzz/fuzz_scratch.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace quorbel::fuzz {

const std::string& ScratchFolder() {
    // The lambda runs only once per process. The folder name carries the process id, so fuzzing
    // processes running side by side do not share files; pid 4321 gives
    // /dev/shm/quorbel-fuzz-4321.
    static const std::string folder = [] {
        const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
        const std::filesystem::path path = base / ("quorbel-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        // Left behind by a crash; removed at a normal end.
        static const struct Cleanup {
            std::filesystem::path path;
            ~Cleanup() {
                std::error_code ignored;
                std::filesystem::remove_all(path, ignored);
            }
        } cleanup{path};
        return path.string();
    }();
    return folder;
}

std::string WriteScratch(std::string_view name, std::string_view bytes) {
    const std::string path = ScratchFolder() + "/" + std::string(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // The stream is checked after close, so a failed flush is caught as well as a failed write.
    if (!out) {
        std::fprintf(stderr, "cannot write scratch file %s\n", path.c_str());
        std::abort();
    }
    return path;
}

}  // namespace quorbel::fuzz
