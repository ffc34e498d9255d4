#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <new>
#include <string_view>

#include "components/xml_combine_io.h"
#include "platform/atomic_file.h"
#include "text/encoding.h"

namespace quorbel::xml_combine {
namespace {

constexpr size_t kFlushSize = 1 << 20;

// Appends UTF-16 text as UTF-8 with XML escapes. Characters that XML 1.0 cannot carry at all (most controls,
// U+FFFE, U+FFFF) are left out so that the file stays readable; white space that attribute normalisation or
// line-end handling would change is written as character references.
void AppendEscaped(std::u16string_view text, bool attribute, std::string& out) {
    std::string utf8 = Utf16ToUtf8(text);
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        switch (c) {
            case '&':
                out += "&amp;";
                continue;
            case '<':
                out += "&lt;";
                continue;
            case '>':
                out += "&gt;";
                continue;
            case '"':
                out += attribute ? "&quot;" : "\"";
                continue;
            case '\r':
                out += "&#13;";
                continue;
            case '\n':
                out += attribute ? "&#10;" : "\n";
                continue;
            case '\t':
                out += attribute ? "&#9;" : "\t";
                continue;
            default:
                break;
        }
        if (c < 0x20) {
            continue;
        }
        if (c == 0xEF && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(utf8[i + 2]) & 0xFE) == 0xBE) {
            i += 2;
            continue;
        }
        out += static_cast<char>(c);
    }
}

void AppendElementForm(const CommentEntry& entry, std::string& out) {
    const auto& f = entry.fields;
    out += "<data";
    if (!f[2].empty()) {
        out += " id=\"";
        AppendEscaped(f[2], true, out);
        out += '"';
    }
    out += "><playTime>";
    AppendEscaped(f[0], false, out);
    out += "</playTime><message fontsize=\"";
    AppendEscaped(f[3], true, out);
    out += "\" color=\"";
    AppendEscaped(f[4], true, out);
    out += "\" mode=\"";
    AppendEscaped(f[5], true, out);
    out += "\">";
    AppendEscaped(f[1], false, out);
    out += "</message><times>";
    AppendEscaped(f[6], false, out);
    out += "</times></data>\n";
}

void AppendAttributeForm(const CommentEntry& entry, std::string& out) {
    const auto& f = entry.fields;
    // p holds time, mode, size, colour, sent, pool, sender, id; the pool and sender are not kept.
    out += "<d p=\"";
    for (int position : {0, 5, 3, 4, 6}) {
        AppendEscaped(f[position], true, out);
        out += ',';
    }
    out += "0,,";
    AppendEscaped(f[2], true, out);
    out += "\">";
    AppendEscaped(f[1], false, out);
    out += "</d>\n";
}

bool FitsAttributeForm(const CommentEntry& entry) {
    for (int position : {0, 2, 3, 4, 5, 6}) {
        if (entry.fields[position].find(u',') != std::u16string::npos) {
            return false;
        }
    }
    return true;
}

// `total` counts the bytes of the file so far, so that a test's full disk (FullDiskLimit) stops it where a real one
// would.
bool WriteAll(int fd, std::string_view bytes, unsigned long long& total) {
    const long long limit = FullDiskLimit();
    while (!bytes.empty()) {
        size_t chunk = bytes.size();
        if (limit >= 0) {
            const auto capacity = static_cast<unsigned long long>(limit);
            chunk = static_cast<size_t>(std::min<unsigned long long>(chunk, capacity - std::min(total, capacity)));
            if (chunk == 0) {
                errno = ENOSPC;
                return false;
            }
        }
        const ssize_t written = write(fd, bytes.data(), chunk);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
        total += static_cast<unsigned long long>(written);
    }
    return true;
}

// A name beside the target that no other writer in this process or another one uses at the same time.
int OpenTemporary(const std::string& path, std::string& temporary) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path + ".part-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

}  // namespace

bool WriteCommentFile(const std::string& path, const std::vector<CommentEntry>& entries, Layout layout) {
    std::string temporary;
    const int fd = OpenTemporary(path, temporary);
    if (fd < 0) {
        return false;
    }
    std::string buffer;
    unsigned long long total = 0;
    bool ok = true;
    try {
        buffer.reserve(kFlushSize + (64 << 10));
        buffer += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<i>\n";
        for (const CommentEntry& entry : entries) {
            // A comma inside a field cannot go into p; such a comment keeps its fields in the element form.
            if (layout == Layout::kAttribute && FitsAttributeForm(entry)) {
                AppendAttributeForm(entry, buffer);
            } else {
                AppendElementForm(entry, buffer);
            }
            if (buffer.size() >= kFlushSize) {
                ok = WriteAll(fd, buffer, total);
                buffer.clear();
                if (!ok) {
                    break;
                }
            }
        }
        buffer += "</i>\n";
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    ok = ok && WriteAll(fd, buffer, total) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        unlink(temporary.c_str());
    }
    return ok;
}

}  // namespace quorbel::xml_combine
