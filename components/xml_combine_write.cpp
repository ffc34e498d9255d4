// SPDX-License-Identifier: GPL-3.0-or-later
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

}  // namespace

bool WriteCommentFile(const std::string& path, const std::vector<CommentEntry>& entries, Layout layout,
                      WriteLimit limit) {
    // A merge that a crash or a kill cut short left its new file beside this one.
    RemoveLeftoverReplacements(path);
    FileReplacement file(path, limit);
    std::string buffer;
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
                if (!file.Write(buffer)) {
                    return false;
                }
                buffer.clear();
            }
        }
        buffer += "</i>\n";
    } catch (const std::bad_alloc&) {
        return false;
    }
    return file.Write(buffer) && file.Commit().empty();
}

}  // namespace quorbel::xml_combine
