// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/browser_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "platform/file_owners.h"
#include "platform/paths.h"

namespace quorbel {
namespace {

constexpr uint64_t kChunkSize = 256 * 1024;  // each chunk of the body has a 16-bit hash in the metadata
constexpr size_t kHeaderWords = 8;           // version, fetch count, last fetched, last modified, frecency,
                                             // expiration, key size, flags
constexpr uint32_t kEncryptedBit = 0x80000000;
// A key longer than this is no address the site hands out; it is not read.
constexpr uint32_t kMaxKeySize = 64 * 1024;

bool ReadAt(int fd, uint64_t offset, void* into, size_t count) {
    auto* bytes = static_cast<char*>(into);
    while (count > 0) {
        const ssize_t got = pread(fd, bytes, count, static_cast<off_t>(offset));
        if (got <= 0) {
            return false;
        }
        bytes += got;
        count -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

uint32_t Big32(const unsigned char* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

struct EntryKey {
    std::string key;
    uint64_t bodySize = 0;
    uint64_t elementsAt = 0;  // the metadata elements: NUL-ended name and value texts, up to elementsEnd
    uint64_t elementsEnd = 0;
};

// The value of one element of the metadata ("response-head"), none when the entry has no such element.
std::optional<std::string> ReadElement(int fd, const EntryKey& entry, std::string_view name) {
    constexpr uint64_t kMaxElements = 1 << 20;
    if (entry.elementsEnd <= entry.elementsAt || entry.elementsEnd - entry.elementsAt > kMaxElements) {
        return std::nullopt;
    }
    std::string elements(entry.elementsEnd - entry.elementsAt, '\0');
    if (!ReadAt(fd, entry.elementsAt, elements.data(), elements.size())) {
        return std::nullopt;
    }
    std::string_view rest = elements;
    while (!rest.empty()) {
        const size_t nameEnd = rest.find('\0');
        const size_t valueEnd = nameEnd == std::string_view::npos ? nameEnd : rest.find('\0', nameEnd + 1);
        if (valueEnd == std::string_view::npos) {
            return std::nullopt;
        }
        if (rest.substr(0, nameEnd) == name) {
            return std::string(rest.substr(nameEnd + 1, valueEnd - nameEnd - 1));
        }
        rest.remove_prefix(valueEnd + 1);
    }
    return std::nullopt;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Whether the stored response is the whole video as the server sent it: status 200, not compressed, and a
// Content-Length equal to the stored body. The browser keeps a download it cut off as a valid entry too, and a
// cached redirect or error page has a body of its own.
bool IsWholePlainBody(std::string_view responseHead, uint64_t bodySize) {
    const size_t statusEnd = responseHead.find("\r\n");
    const std::string_view statusLine = responseHead.substr(0, statusEnd);
    const size_t space = statusLine.find(' ');  // "HTTP/1.1 200 OK"
    if (statusLine.rfind("HTTP/", 0) != 0 || space == std::string_view::npos ||
        statusLine.substr(space + 1, 3) != "200" || (statusLine.size() > space + 4 && statusLine[space + 4] != ' ')) {
        return false;
    }
    std::optional<uint64_t> length;
    std::string_view rest = statusEnd == std::string_view::npos ? std::string_view() : responseHead.substr(statusEnd);
    while (!rest.empty()) {
        rest.remove_prefix(std::min<size_t>(2, rest.size()));
        const size_t end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string_view header = line.substr(0, colon);
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.remove_prefix(1);
        }
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
            value.remove_suffix(1);
        }
        if (EqualsIgnoringCase(header, "Content-Encoding") && !value.empty() &&
            !EqualsIgnoringCase(value, "identity")) {
            return false;
        }
        if (EqualsIgnoringCase(header, "Content-Length")) {
            uint64_t parsed = 0;
            const auto result = std::from_chars(value.data(), value.data() + value.size(), parsed);
            if (result.ec != std::errc() || result.ptr != value.data() + value.size()) {
                return false;
            }
            length = parsed;
        }
    }
    return length && *length == bodySize && bodySize > 0;
}

// The key and body size of one entry file; nothing for a file that is not a complete, readable entry.
std::optional<EntryKey> ReadEntryKey(const std::string& path, uint64_t fileSize) {
    if (fileSize < 8) {
        return std::nullopt;
    }
    const UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        return std::nullopt;
    }
    unsigned char trailer[8];
    if (!ReadAt(file.Get(), fileSize - 8, trailer, sizeof trailer)) {
        return std::nullopt;
    }
    // Version 3 ends with the metadata offset alone, after the NUL that ends the last metadata text, so a version
    // word can only be the version 4 trailer.
    uint32_t version = 3;
    uint32_t offset = Big32(trailer + 4);
    uint64_t metadataEnd = fileSize - 4;
    if (Big32(trailer) == 4) {
        version = 4;
        if ((offset & kEncryptedBit) != 0) {
            return std::nullopt;
        }
        metadataEnd = fileSize - 8;
    }
    // The metadata ends with the NUL of its last text; anything else is a cut or overwritten file.
    char last = 1;
    if (metadataEnd < 1 || !ReadAt(file.Get(), metadataEnd - 1, &last, 1) || last != '\0') {
        return std::nullopt;
    }
    const uint64_t chunks = (uint64_t{offset} + kChunkSize - 1) / kChunkSize;
    const uint64_t headerAt = uint64_t{offset} + 4 + 2 * chunks;  // after the metadata hash and the chunk hashes
    const uint64_t keyAt = headerAt + kHeaderWords * 4;
    if (keyAt > metadataEnd) {
        return std::nullopt;
    }
    unsigned char header[kHeaderWords * 4];
    if (!ReadAt(file.Get(), headerAt, header, sizeof header) || Big32(header) != version) {
        return std::nullopt;
    }
    const uint32_t keySize = Big32(header + 24);
    if (keySize == 0 || keySize > kMaxKeySize || keyAt + keySize + 1 > metadataEnd) {
        return std::nullopt;
    }
    EntryKey entry;
    entry.key.resize(keySize + 1);
    if (!ReadAt(file.Get(), keyAt, entry.key.data(), keySize + 1) || entry.key.back() != '\0') {
        return std::nullopt;
    }
    entry.key.pop_back();
    entry.bodySize = offset;
    entry.elementsAt = keyAt + keySize + 1;
    entry.elementsEnd = metadataEnd;
    return entry;
}

// The address a key names: what follows the ":" that ends its tags ("a,", "O^partitionKey=...,").
std::string_view KeyAddress(std::string_view key) {
    const size_t colon = key.find(':');
    return colon == std::string_view::npos ? std::string_view() : key.substr(colon + 1);
}

}  // namespace

std::string DefaultBrowserCacheRoot() {
    // Firefox keeps its cache under the XDG cache folder when one is set.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/') {
        return JoinPath(cache, "mozilla/firefox");
    }
    const char* home = std::getenv("HOME");
    return JoinPath(home && *home ? home : "/", ".cache/mozilla/firefox");
}

std::vector<std::optional<CachedBody>> FindInBrowserCache(const std::vector<std::string>& addresses,
                                                          const std::string& root) {
    std::vector<std::optional<CachedBody>> found(addresses.size());
    std::unordered_map<std::string_view, std::vector<size_t>> wanted;
    for (size_t i = 0; i < addresses.size(); ++i) {
        wanted[addresses[i]].push_back(i);
    }
    std::vector<std::filesystem::file_time_type> foundTime(addresses.size());

    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path base = root.empty() ? DefaultBrowserCacheRoot() : root;
    for (fs::directory_iterator profile(base, error), end; !error && profile != end; profile.increment(error)) {
        const fs::path entries = profile->path() / "cache2" / "entries";
        std::error_code entryError;
        for (fs::directory_iterator entry(entries, entryError); !entryError && entry != end;
             entry.increment(entryError)) {
            std::error_code statError;
            if (!entry->is_regular_file(statError)) {
                continue;
            }
            const uint64_t size = entry->file_size(statError);
            if (statError) {
                continue;
            }
            const std::string path = entry->path().string();
            const std::optional<EntryKey> key = ReadEntryKey(path, size);
            if (!key) {
                continue;
            }
            const auto match = wanted.find(KeyAddress(key->key));
            if (match == wanted.end()) {
                continue;
            }
            const UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
            const std::optional<std::string> head = ReadElement(file.Get(), *key, "response-head");
            if (!head || !IsWholePlainBody(*head, key->bodySize)) {
                continue;
            }
            const fs::file_time_type written = entry->last_write_time(statError);
            for (size_t i : match->second) {
                if (!found[i] || written > foundTime[i]) {
                    found[i] = CachedBody{path, key->bodySize};
                    foundTime[i] = written;
                }
            }
        }
    }
    return found;
}

}  // namespace quorbel
