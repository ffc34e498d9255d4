// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/own_text_file.h"

#include <filesystem>
#include <fstream>

#include "text/encoding.h"

namespace quorbel {

OwnFileLines::OwnFileLines(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return;  // missing, or a folder that the stream would open with a nonsense size
    }
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return;
    }
    const std::streamoff size = in.tellg();
    if (size < 0) {
        return;
    }
    content_.resize(static_cast<size_t>(size));
    in.seekg(0);
    in.read(content_.data(), size);
    // A file that shrank meanwhile keeps what was there.
    content_.resize(static_cast<size_t>(in.gcount()));
    opened_ = !in.bad();
}

std::optional<std::string_view> OwnFileLines::NextRaw() {
    if (AtEnd()) {
        return std::nullopt;
    }
    const std::string_view rest = std::string_view(content_).substr(position_);
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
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

void AppendOwnFileLine(std::string& out, std::string_view value) {
    const size_t start = out.size();
    out += value;
    for (size_t i = start; i < out.size(); ++i) {
        if (out[i] == '\r' || out[i] == '\n') {
            out[i] = ' ';
        }
    }
    out += "\r\n";
}

}  // namespace quorbel
