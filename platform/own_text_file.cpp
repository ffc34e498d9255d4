// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/own_text_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/file_read.h"
#include "text/encoding.h"

namespace quorbel {

OwnFileLines::OwnFileLines(const std::string& path) {
    struct stat info {};
    // Only ENOENT makes a first start. A dangling link still exists for lstat, so it goes on to
    // the read and is reported as damage. Any other lstat failure also goes on to the read, which
    // gives the reason.
    if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT) {
        missing_ = true;
        return;
    }
    damage_ = ReadRegularFile(path, kMostFileBytes, content_);
    // An empty reason from the read means the whole file is in content_.
    opened_ = damage_.empty();
}

bool OwnFileLines::OnlyBlankLinesLeft() const {
    // Any byte other than space, tab, CR or LF counts as content.
    return std::string_view(content_).substr(position_).find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::optional<std::string_view> OwnFileLines::NextRaw() {
    if (AtEnd()) {
        return std::nullopt;
    }
    const std::string_view rest = std::string_view(content_).substr(position_);
    const size_t end = rest.find('\n');
    // On a last line without an LF, end is npos, so min gives the rest's size as its length. With
    // 64 MiB, the shift by 20 puts "64" in the message.
    if (std::min(end, rest.size()) >= kMostLineBytes) {
        damage_ = "a line of " + std::to_string(kMostLineBytes >> 20) + " MiB or longer";
        // Jumping to the end makes AtEnd true, so nothing after a line that is too long is ever
        // read.
        position_ = content_.size();
        return std::nullopt;
    }
    std::string_view line = rest.substr(0, end);
    // Steps past the LF, or over the rest of the file when the last line has none.
    position_ += end == std::string_view::npos ? rest.size() : end + 1;
    // Text mode reads CR LF as LF; a lone CR elsewhere stays part of the value.
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

std::optional<std::string> OwnFileLines::Next() {
    const auto line = NextRaw();
    if (!line) {
        return std::nullopt;
    }
    // Only Next decodes; Skip uses NextRaw and so never decodes the lines it passes.
    return DecodeOwnFileLine(*line);
}

bool OwnFileLines::Skip(long long count) {
    for (long long i = 0; i < count; ++i) {
        if (!NextRaw()) {
            return false;
        }
    }
    return true;
}

OwnFileRead BeginOwnFile(OwnFileLines& lines, std::string_view version) {
    OwnFileRead read;
    // A file that opened but holds no bytes counts as missing, like a file that does not exist.
    if (lines.Missing() || (lines.Opened() && lines.AtEnd())) {
        read.missing = true;
    } else if (!lines.Opened()) {
        read.damage = lines.Damage();
    } else if (lines.Next() != version) {
        read.damage = "its first line is not \"" + std::string(version) + "\"";
    }
    return read;
}

void EndOwnFile(const OwnFileLines& lines, bool ended, const char* noun, OwnFileRead& read) {
    // A line that is too long overrides a reason the records gave, because it cut the reading
    // short. Otherwise the records' own reason stays, and only then are the count and any trailing
    // lines checked.
    if (!lines.Damage().empty()) {
        read.damage = lines.Damage();
    } else if (!read.damage.empty()) {
        return;
    } else if (!ended) {
        read.damage = std::string("it ends before the ") + noun + " it counts";
    } else if (!lines.OnlyBlankLinesLeft()) {
        read.damage = std::string("lines after its ") + noun;
    }
}

void AppendOwnFileLine(std::string& out, std::string_view value) {
    const size_t start = out.size();
    out += value;
    // Only the bytes just appended are scanned, so earlier lines keep their CR LF ends.
    for (size_t i = start; i < out.size(); ++i) {
        if (out[i] == '\r' || out[i] == '\n') {
            out[i] = ' ';
        }
    }
    out += "\r\n";
}

}  // namespace quorbel
