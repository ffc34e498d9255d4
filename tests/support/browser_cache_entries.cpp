// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/browser_cache_entries.h"

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace quorbel::testing {
namespace {

// Appends the value as four bytes, most significant first.
void PutBig(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>(value >> shift);
    }
}

}  // namespace

std::string CacheEntry(int version, const std::string& key, const std::string& body, bool encrypted,
                       const std::string& responseHead) {
    std::string entry = body;
    PutBig(entry, 0x12345678);
    // A chunk is 256 KiB, rounded up, so a 300000-byte body has 2 chunks and gets 4 hash bytes; an
    // empty body gets none.
    const size_t chunks = (body.size() + 262143) / 262144;
    entry.append(2 * chunks, '\x5A');
    for (uint32_t word : {static_cast<uint32_t>(version), 1u, 1700000000u, 1700000000u, 99u, 0xFFFFFFFFu,
                          static_cast<uint32_t>(key.size()), 0u}) {
        PutBig(entry, word);
    }
    entry += key;
    entry += '\0';
    const std::string head =
        responseHead.empty()
            ? "HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"
            : responseHead;
    // The literal is 33 bytes, three names and one value each ended by a NUL, so its length is
    // given to keep the NULs.
    entry += std::string("request-method\0GET\0response-head\0", 33) + head + std::string(1, '\0');
    if (version == 4) {
        PutBig(entry, 4);
    }
    // The metadata starts right after the body, so the body's size is the metadata offset; the top
    // bit marks an encrypted entry.
    PutBig(entry, static_cast<uint32_t>(body.size()) | (encrypted ? 0x80000000u : 0));
    return entry;
}

std::string PutCacheEntry(const std::string& root, const std::string& profile, const std::string& name,
                          const std::string& bytes) {
    const std::filesystem::path folder = std::filesystem::path(root) / profile / "cache2" / "entries";
    // Creates the whole chain of folders, which may already exist.
    std::filesystem::create_directories(folder);
    const std::string path = (folder / name).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

}  // namespace quorbel::testing
