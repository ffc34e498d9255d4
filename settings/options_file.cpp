// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/options_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>

#include "platform/atomic_file.h"
#include "platform/diagnostics.h"
#include "platform/file_read.h"
#include "platform/paths.h"

namespace quorbel {

namespace {

// The shortest text that reads back as the number, as the file holds numbers.
std::string Shortest(double value) {
    // A plain to_chars gives the shortest text that parses back to the same double, for example
    // 0.1 as "0.1". 64 bytes are more than any double needs.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Leading spaces and tabs are stripped, and trailing ones are stripped along with a CR. A line of
// only blanks gives an empty view.
std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Inner CR and LF become spaces so that one value can never become two lines when Format writes
// it. For example, "a\nb" becomes "a b".
std::string OneLine(std::string_view value) {
    std::string text(Trim(value));
    for (char& c : text) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return text;
}

}  // namespace

std::string OptionsFilePath(const std::string& programFolder) {
    return JoinPath(programFolder, "quorbel-options.conf");
}

std::string StateFilePath(const std::string& stateFolder) {
    return JoinPath(stateFolder, "quorbel-state.conf");
}

OptionsFile OptionsFile::Load(const std::string& path, std::string* damage) {
    struct stat info {};
    // Only a missing path gives empty options with no damage. Any other case goes through
    // ReadRegularFile, whose non-empty result is the reason the file could not be read.
    if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT) {
        return {};
    }
    std::string text;
    std::string failure = ReadRegularFile(path, kMostBytes, text);
    OptionsFile options;
    if (failure.empty()) {
        // Parse runs only on a successful read, and it puts its first dropped-line message into
        // failure.
        options = Parse(text, &failure);
    }
    if (damage != nullptr) {
        *damage = std::move(failure);
    }
    return options;
}

OptionsFile OptionsFile::Parse(std::string_view text, std::string* damage) {
    OptionsFile options;
    // number counts lines from 1 for the damage message. A last line without LF is still handled,
    // and a final LF adds no empty line: "a=1\n" is one line.
    for (size_t number = 1; !text.empty(); ++number) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::string_view trimmed = Trim(line);
        // A comment or blank line is kept with an empty key and its untrimmed text, so that Format
        // writes it back verbatim.
        if (trimmed.empty() || trimmed.front() == '#') {
            options.lines_.push_back({std::string(), std::string(line)});
            continue;
        }
        const auto equals = trimmed.find('=');
        const std::string_view key =
            equals == std::string_view::npos ? std::string_view() : Trim(trimmed.substr(0, equals));
        // Text without "=" and text such as "= 5" both leave an empty key. The line is dropped and
        // is not kept.
        if (key.empty()) {
            // Only the first dropped line is reported, and later ones keep that message.
            if (damage != nullptr && damage->empty()) {
                *damage = "line " + std::to_string(number) + " is not \"key = value\"";
            }
            continue;
        }
        // The value is the text after the first "=", and Set trims it. A repeated key overwrites
        // its earlier line, so the last value wins at the first line's position.
        options.Set(key, trimmed.substr(equals + 1));
    }
    return options;
}

std::string OptionsFile::Format() const {
    std::string out;
    for (const Line& line : lines_) {
        if (line.key.empty()) {
            out += line.text;
        } else {
            // Parse trims the spaces around "=", so this form reads back to the same key and
            // value.
            out += line.key + " = " + line.text;
        }
        out += '\n';
    }
    return out;
}

std::string OptionsFile::Save(const std::string& path) const {
    return ReplaceFileAtomically(path, Format());
}

const OptionsFile::Line* OptionsFile::Find(std::string_view key) const {
    // The transparent comparator lets the map be searched with a string_view without building a
    // std::string.
    const auto found = index_.find(key);
    return found == index_.end() ? nullptr : &lines_[found->second];
}

bool OptionsFile::Has(std::string_view key) const {
    return Find(key) != nullptr;
}

std::string OptionsFile::GetString(std::string_view key, std::string_view fallback) const {
    const Line* line = Find(key);
    return line ? line->text : std::string(fallback);
}

long long OptionsFile::GetInt(std::string_view key, long long fallback, long long low, long long high) const {
    const Line* line = Find(key);
    if (!line) {
        return fallback;
    }
    long long value = 0;
    const char* end = line->text.data() + line->text.size();
    const auto result = std::from_chars(line->text.data(), end, value);
    // The whole text must be consumed and in range. "12abc" stops early, "+5" and a value too
    // large for long long fail in from_chars, and each falls back with a diagnostic line.
    if (result.ec != std::errc() || result.ptr != end || value < low || value > high) {
        Diagnostic(DiagnosticKind::kLine,
                   "quorbel-options.conf: %.*s = %s is not a whole number from %lld to %lld; %lld is used\n",
                   static_cast<int>(key.size()), key.data(), line->text.c_str(), low, high, fallback);
        return fallback;
    }
    return value;
}

double OptionsFile::GetDouble(std::string_view key, double fallback, double low, double high) const {
    const Line* line = Find(key);
    if (!line) {
        return fallback;
    }
    double value = 0;
    const char* end = line->text.data() + line->text.size();
    const auto result = std::from_chars(line->text.data(), end, value);
    // from_chars accepts "inf" and "nan", so isfinite is what rejects them.
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value) || value < low || value > high) {
        Diagnostic(DiagnosticKind::kLine, "quorbel-options.conf: %.*s = %s is not a number from %s to %s; %s is used\n",
                   static_cast<int>(key.size()), key.data(), line->text.c_str(), Shortest(low).c_str(),
                   Shortest(high).c_str(), Shortest(fallback).c_str());
        return fallback;
    }
    return value;
}

bool OptionsFile::GetBool(std::string_view key, bool fallback) const {
    const Line* line = Find(key);
    if (!line) {
        return fallback;
    }
    const std::string& v = line->text;
    if (v == "1" || v == "true" || v == "yes" || v == "on") {
        return true;
    }
    if (v == "0" || v == "false" || v == "no" || v == "off") {
        return false;
    }
    // Unlike the number getters, an unrecognised word falls back without a diagnostic.
    return fallback;
}

void OptionsFile::Set(std::string_view key, std::string_view value) {
    std::string text = OneLine(value);
    if (const auto found = index_.find(key); found != index_.end()) {
        // An existing key is updated in place, keeping its position among the comments.
        lines_[found->second].text = std::move(text);
        return;
    }
    std::string name = OneLine(key);
    // lines_.size() taken before the push_back is the index that the new line will have.
    index_.emplace(name, lines_.size());
    lines_.push_back({std::move(name), std::move(text)});
}

void OptionsFile::SetInt(std::string_view key, long long value) {
    Set(key, std::to_string(value));
}

void OptionsFile::SetDouble(std::string_view key, double value) {
    char buffer[64];
    // Shortest text, so that GetDouble reads back exactly the value that was set.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    Set(key, std::string_view(buffer, result.ptr - buffer));
}

void OptionsFile::SetBool(std::string_view key, bool value) {
    Set(key, value ? "true" : "false");
}

void OptionsFile::Remove(std::string_view key) {
    const auto found = index_.find(key);
    if (found == index_.end()) {
        return;
    }
    // Erasing shifts every later line down by one and makes their stored indices stale. The index
    // is therefore rebuilt from the kept keyed lines, at a cost linear in the file.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(found->second));
    index_.clear();
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (!lines_[i].key.empty()) {
            index_.emplace(lines_[i].key, i);
        }
    }
}

}  // namespace quorbel
