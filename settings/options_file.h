// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "quorbel-options.conf" beside the settings file: the options of the features that go beyond the written
// behaviour (layout, downloads, window geometry, ...). Every feature is off while its key is absent, so a program
// without this file behaves and writes exactly as written. One `key = value` line per option, UTF-8; keys the
// program does not know are kept when it saves, a damaged line is ignored.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quorbel {

std::string OptionsFilePath(const std::string& programFolder);  // programFolder/quorbel-options.conf
std::string StateFilePath(const std::string& stateFolder);      // stateFolder/quorbel-state.conf, in the same form

class OptionsFile {
  public:
    // No options file comes near this size; one of it or larger is not read.
    static constexpr size_t kMostBytes = size_t{4} << 20;

    // Reads the file, when it is a regular file under kMostBytes (a FIFO, a device or a folder is never read, so none
    // can hang the start or fill memory); otherwise, or when it is missing, gives no options. Blank lines and lines
    // starting with "#" are kept as they are; a line without "=" or with an empty key is dropped. damage, when
    // given, tells why the file does not read as whole: it could not be read, or a line was dropped ("" when all is
    // well or the file is missing).
    static OptionsFile Load(const std::string& path, std::string* damage = nullptr);
    // Parses the text of a file (LF or CR LF line ends), in time linear in its keys.
    static OptionsFile Parse(std::string_view text, std::string* damage = nullptr);

    // The text of the file: every kept line in its order, LF ended.
    std::string Format() const;
    // Replaces the file atomically; an empty text on success, else the reason.
    std::string Save(const std::string& path) const;

    bool Has(std::string_view key) const;
    // The value of the key, or fallback when it is absent.
    std::string GetString(std::string_view key, std::string_view fallback = {}) const;
    // The value as a number in the C locale's rules, or fallback when it is absent, is not a whole number (for
    // GetInt), or lies outside [low, high].
    long long GetInt(std::string_view key, long long fallback, long long low, long long high) const;
    double GetDouble(std::string_view key, double fallback, double low, double high) const;
    // "1", "true", "yes", "on" are true; "0", "false", "no", "off" false; anything else is fallback.
    bool GetBool(std::string_view key, bool fallback) const;

    // Sets the key, in place when it is present, else appended. Line breaks in the value become spaces.
    void Set(std::string_view key, std::string_view value);
    void SetInt(std::string_view key, long long value);
    void SetDouble(std::string_view key, double value);
    void SetBool(std::string_view key, bool value);
    void Remove(std::string_view key);

  private:
    struct Line {
        std::string key;   // empty for a kept comment or blank line
        std::string text;  // the value, or the whole comment line
    };
    const Line* Find(std::string_view key) const;

    std::vector<Line> lines_;
    std::map<std::string, size_t, std::less<>> index_;  // each key's line
};

}  // namespace quorbel
