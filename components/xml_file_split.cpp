// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "components/xml_combine_io.h"
#include "platform/file_owners.h"
#include "platform/file_write.h"

namespace quorbel::xml_combine {
namespace {

// Below this a second parser costs more than it saves.
constexpr uint64_t kSmallestSplit = uint64_t{256} << 10;
// How far the start, and the search for a comment from the middle, may reach.
constexpr size_t kLookAt = size_t{64} << 10;

// Reads up to size bytes starting at offset from; a short read shrinks the string, and a negative
// result from ReadBytesAt leaves it empty.
std::string ReadAt(int fd, uint64_t from, size_t size) {
    std::string bytes(size, '\0');
    bytes.resize(static_cast<size_t>(std::max<int64_t>(0, ReadBytesAt(fd, bytes.data(), size, from))));
    return bytes;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether an XML declaration names no encoding or UTF-8.
bool DeclaresUtf8(std::string_view declaration) {
    // The word is searched for anywhere in the declaration; when it is absent the encoding is
    // taken to be UTF-8.
    const size_t name = declaration.find("encoding");
    if (name == std::string_view::npos) {
        return true;
    }
    // The value runs from the first quote after the name to the next quote of the same kind, and
    // it must match "utf-8" ignoring case: "UTF-8" passes, while "utf8" fails on its length of 4.
    const size_t quote = declaration.find_first_of("\"'", name);
    if (quote == std::string_view::npos) {
        return false;
    }
    const size_t close = declaration.find(declaration[quote], quote + 1);
    if (close == std::string_view::npos) {
        return false;
    }
    const std::string_view value = declaration.substr(quote + 1, close - quote - 1);
    constexpr std::string_view kUtf8 = "utf-8";
    if (value.size() != kUtf8.size()) {
        return false;
    }
    for (size_t i = 0; i < value.size(); ++i) {
        if (Lower(value[i]) != kUtf8[i]) {
            return false;
        }
    }
    return true;
}

// The end of the root's start tag (one past its '>') in the file's first bytes; 0 when the start holds anything
// but a UTF-8 declaration, comments, instructions and a document type without declarations before it.
size_t EndOfRootTag(std::string_view start) {
    // A UTF-8 byte order mark is skipped before the declaration is looked for.
    size_t at = start.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    if (start.substr(at, 5) == "<?xml") {
        const size_t end = start.find("?>", at);
        if (end == std::string_view::npos || !DeclaresUtf8(start.substr(at, end - at))) {
            return 0;
        }
        at = end + 2;
    }
    // Each turn skips white space and then steps over one comment, processing instruction or
    // document type, until the root start tag is reached.
    for (;;) {
        while (at < start.size() && IsSpace(start[at])) {
            ++at;
        }
        const std::string_view rest = start.substr(at);
        size_t end = std::string_view::npos;
        if (rest.substr(0, 4) == "<!--") {
            end = rest.find("-->", 4);
            end = end == std::string_view::npos ? end : end + 3;
        } else if (rest.substr(0, 2) == "<?") {
            end = rest.find("?>", 2);
            end = end == std::string_view::npos ? end : end + 2;
        } else if (rest.substr(0, 9) == "<!DOCTYPE") {
            // A document type with an internal subset ('[') is refused.
            end = rest.find_first_of("[>");
            end = end == std::string_view::npos || rest[end] == '[' ? std::string_view::npos : end + 1;
        } else if (rest.size() > 1 && rest[0] == '<' && rest[1] != '!' && rest[1] != '?' && rest[1] != '/') {
            char quote = 0;
            for (size_t i = 1; i < rest.size(); ++i) {
                if (quote != 0) {
                    quote = rest[i] == quote ? 0 : quote;
                } else if (rest[i] == '"' || rest[i] == '\'') {
                    quote = rest[i];
                } else if (rest[i] == '<') {
                    return 0;
                } else if (rest[i] == '>') {
                    return rest[i - 1] == '/' ? 0 : at + i + 1;
                }
            }
            return 0;
        }
        // An item left unterminated within the read bytes, or anything else such as text, also
        // gives 0.
        if (end == std::string_view::npos) {
            return 0;
        }
        at += end;
    }
}

}  // namespace

std::optional<FileSplit> FindFileSplit(const std::string& path) {
    const UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    // Files that are not regular, or are smaller than 256 KiB, are not split.
    if (!file || fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<uint64_t>(info.st_size) < kSmallestSplit) {
        return std::nullopt;
    }
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    FileSplit split;
    // The root start tag must end within the first 64 KiB.
    split.head = ReadAt(file.Get(), 0, kLookAt);
    const size_t headEnd = EndOfRootTag(split.head);
    if (headEnd == 0) {
        return std::nullopt;
    }
    // Only the prolog and the root start tag are kept in head.
    split.head.resize(headEnd);
    // The middle is raised to headEnd so that the search never starts inside the head; for a 1 MiB
    // file it starts at 512 KiB.
    const uint64_t middle = std::max<uint64_t>(size / 2, headEnd);
    const std::string around = ReadAt(file.Get(), middle, kLookAt);
    // Only "<d" followed by white space counts, so "<data" is passed over. split.at is an absolute
    // file offset, and with no match in the 64 KiB window there is no split.
    for (size_t at = around.find("<d"); at != std::string::npos; at = around.find("<d", at + 1)) {
        if (at + 2 < around.size() && IsSpace(around[at + 2])) {
            split.at = middle + at;
            return split;
        }
    }
    return std::nullopt;
}

}  // namespace quorbel::xml_combine
