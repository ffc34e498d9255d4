#pragma once
// Replacing one of the program's own files so that a crash or a full disk never leaves it half written.
#include <string>
#include <string_view>

namespace quorbel {

// Writes the bytes to a new file in the same folder, flushes it to disk and renames it over the file at path, so
// that the path holds either the old or the new content, whole. Returns an empty text on success, else the reason
// ("cannot write /x/tivok.task: No space left on device"); the old file is then untouched and the new one removed.
std::string ReplaceFileAtomically(const std::string& path, std::string_view bytes);

// While one exists, every write of ReplaceFileAtomically fails with "No space left on device" once it has written
// the given number of bytes, as a full disk does. For tests; one at a time.
class ScopedFullDisk {
public:
    explicit ScopedFullDisk(long long bytesBeforeFull);
    ~ScopedFullDisk();
    ScopedFullDisk(const ScopedFullDisk&) = delete;
    ScopedFullDisk& operator=(const ScopedFullDisk&) = delete;
};

}  // namespace quorbel
