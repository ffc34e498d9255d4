// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Scratch files for the fuzz targets: the parsers read paths, so each input is written to a file in a folder of
// this process (in memory when /dev/shm exists, so an iteration costs no disk write).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorbel::fuzz {

// A folder of this process, made on first use and emptied of nothing: the targets overwrite their files.
const std::string& ScratchFolder();

// Writes the bytes to the named file of the scratch folder and returns its path. Aborts when it cannot, since a
// target that silently reads an old file would fuzz nothing.
std::string WriteScratch(std::string_view name, std::string_view bytes);

inline std::string_view AsText(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace quorbel::fuzz
