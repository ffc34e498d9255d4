// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings_file.h"

#include <cmath>
#include <cstdio>

#include "platform/atomic_file.h"
#include "platform/diagnostics.h"
#include "platform/own_text_file.h"
#include "platform/paths.h"
#include "text/c_numbers.h"

namespace quorbel {

namespace {

constexpr const char* kVersionLine = "1.23";

}  // namespace

std::string SettingsFilePath(const std::string& programFolder) {
    return JoinPath(programFolder, "tivok.conf");
}

std::string DefaultsFilePath(const std::string& programFolder) {
    return JoinPath(programFolder, "default.conf");
}

bool UsableDisplayTime(double seconds) {
    return std::isfinite(seconds) && seconds > 0;
}

namespace {

void ReadSettingsLines(OwnFileLines& lines, AppSettings& settings) {
    settings.serverAddress = lines.NextOrEmpty();
    settings.defaultSaveFolder = lines.NextOrEmpty();
    for (int* flag : {&settings.downloadVideo, &settings.convertScrolling, &settings.convertBottom,
                      &settings.convertTop, &settings.effectsOnly, &settings.newFormat}) {
        *flag = CAtoi(lines.NextOrEmpty());
    }
    // Only six widths fit; the lines of a larger count are skipped so that the lines after them stay in place.
    const int count = CAtoi(lines.NextOrEmpty());
    for (int i = 0; i < count; ++i) {
        if (i < static_cast<int>(settings.columnWidths.size())) {
            settings.columnWidths[i] = CAtoi(lines.NextOrEmpty());
        } else if (!lines.Skip(1)) {
            break;
        }
    }
    settings.useBrowserCache = CAtoi(lines.NextOrEmpty());
    settings.scrollBackoff = CAtoi(lines.NextOrEmpty());

    // A file of an older version ends here and keeps the current values of the rest.
    if (auto font = lines.Next()) {
        settings.fontName = std::move(*font);
    }
    // Spacings are kept as the file holds them (a narrower -3 has always read back); the conversion takes the
    // nearest in its range.
    for (int* spacing : {&settings.spacingBig, &settings.spacingMedium, &settings.spacingSmall}) {
        if (auto line = lines.Next()) {
            *spacing = CAtoi(*line);
        }
    }
    if (auto line = lines.Next()) {
        // A time far out of range (1e300) takes the nearest in range; one that is no positive finite number ("1e400"
        // reads as infinity, "nan") has none, and the current value stays.
        const double seconds = CAtof(*line);
        if (UsableDisplayTime(seconds)) {
            settings.displayTime = ClampDisplayTime(seconds);
        }
    }
}

}  // namespace

OwnFileRead ReadSettingsFile(const std::string& path, AppSettings& settings) {
    RemoveLeftoverReplacements(path);
    OwnFileLines lines(path);
    OwnFileRead read = BeginOwnFile(lines, kVersionLine);
    if (!read.Whole()) {
        return read;
    }
    ReadSettingsLines(lines, settings);
    read.damage = lines.Damage();
    return read;
}

int LoadSettingsFile(const std::string& path, AppSettings& settings) {
    AppSettings read = settings;
    if (!ReadSettingsFile(path, read)) {
        return -1;
    }
    settings = std::move(read);
    return 0;
}

std::string FormatSettingsFile(const AppSettings& settings) {
    std::string out;
    AppendOwnFileLine(out, kVersionLine);
    AppendOwnFileLine(out, settings.serverAddress);
    AppendOwnFileLine(out, settings.defaultSaveFolder);
    for (int flag : {settings.downloadVideo, settings.convertScrolling, settings.convertBottom, settings.convertTop,
                     settings.effectsOnly, settings.newFormat}) {
        AppendOwnFileLine(out, FormatInt(flag));
    }
    AppendOwnFileLine(out, FormatInt(static_cast<long long>(settings.columnWidths.size())));
    for (int width : settings.columnWidths) {
        AppendOwnFileLine(out, FormatInt(width));
    }
    AppendOwnFileLine(out, FormatInt(settings.useBrowserCache));
    AppendOwnFileLine(out, FormatInt(settings.scrollBackoff));
    AppendOwnFileLine(out, settings.fontName);
    for (int spacing : {settings.spacingBig, settings.spacingMedium, settings.spacingSmall}) {
        AppendOwnFileLine(out, FormatInt(spacing));
    }
    AppendOwnFileLine(out, FormatFixed(settings.displayTime, 6));
    return out;
}

std::string SaveSettingsFile(const std::string& programFolder, const AppSettings& settings, WriteLimit limit) {
    const std::string failure =
        ReplaceFileAtomically(SettingsFilePath(programFolder), FormatSettingsFile(settings), limit);
    if (!failure.empty()) {
        Diagnostic(DiagnosticKind::kLine, "%s\n", failure.c_str());
    }
    return failure;
}

}  // namespace quorbel
