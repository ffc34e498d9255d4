// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Firefox cache2 entry files for tests.
#include <string>

namespace quorbel::testing {

// An entry file as the browser writes it: the body, the metadata (its hash, one 16-bit hash per 256 KiB chunk of
// the body, eight header words, the key with its NUL, the elements), then the trailer: version 3 the metadata
// offset alone, version 4 the version word and the offset with the top bit set for an encrypted entry.
// The stored response head is a plain 200 with the body's length unless one is given.
std::string CacheEntry(int version, const std::string& key, const std::string& body, bool encrypted = false,
                       const std::string& responseHead = {});

// Writes an entry into ROOT/PROFILE/cache2/entries/NAME and returns its path.
std::string PutCacheEntry(const std::string& root, const std::string& profile, const std::string& name,
                          const std::string& bytes);

}  // namespace quorbel::testing
