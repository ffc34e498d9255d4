#pragma once
// Replacing one of the program's own files so that a crash or a full disk never leaves it half written.
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace quorbel {

// Writes the bytes to a new file in the same folder, flushes it to disk and renames it over the file at path, so
// that the path holds either the old or the new content, whole. Returns an empty text on success, else the reason
// ("cannot write /x/tivok.task: No space left on device"); the old file is then untouched and the new one removed.
std::string ReplaceFileAtomically(const std::string& path, std::string_view bytes);

// Removes the temporary files that ReplaceFileAtomically left beside path when a process was killed in the middle
// of a save. Files of a process that still runs are left alone: it may be saving now.
void RemoveLeftoverReplacements(const std::string& path);

// While one exists, every file the program writes (its own files through ReplaceFileAtomically, comment files,
// segments, joined videos, subtitle files) fails with "No space left on device" once that file holds the given
// number of bytes, as a full disk does. For tests; one at a time.
class ScopedFullDisk {
public:
    explicit ScopedFullDisk(long long bytesBeforeFull);
    ~ScopedFullDisk();
    ScopedFullDisk(const ScopedFullDisk&) = delete;
    ScopedFullDisk& operator=(const ScopedFullDisk&) = delete;
};

// The byte count of the ScopedFullDisk in force, -1 when there is none. Writers other than ReplaceFileAtomically
// count their own bytes against it.
long long FullDiskLimit();

// std::fwrite of size bytes to a file written from its start; while a ScopedFullDisk is in force it writes only
// up to that many bytes of the file and fails with ENOSPC, as a full disk does. Returns the count written.
size_t WriteFileBytes(const void* data, size_t size, std::FILE* file);

}  // namespace quorbel
