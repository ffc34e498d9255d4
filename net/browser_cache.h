// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Copies of video segments that the browser already fetched: the disk cache (cache2) of the user's Firefox
// profiles, read only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorbel {

// A cached response body: the first `size` bytes of the entry file.
struct CachedBody {
    std::string entryPath;
    uint64_t size = 0;
};

// The default place of the profiles' caches: ~/.cache/mozilla/firefox.
std::string DefaultBrowserCacheRoot();

// Looks every address up in the caches of the profiles under root (the default when empty), reading each entry's
// key once: one scan serves all segments of a download. Entries of format versions 3 and 4 are read; encrypted
// ones and incomplete ones (metadata offset beyond the file) are skipped. An entry matches when its key ends in ":"
// followed by the address exactly, the ":" being the one that ends the key's tags; of several matches the most
// recently written wins. The result has one element per address, empty when not cached.
std::vector<std::optional<CachedBody>> FindInBrowserCache(const std::vector<std::string>& addresses,
                                                          const std::string& root = {});

}  // namespace quorbel
