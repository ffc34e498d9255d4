// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every user setting, with its default.
#include <array>
#include <mutex>
#include <string>

#include "build_config.h"
#include "convert/conversion_fields.h"

namespace quorbel {

// The conversion's settings (ConversionFields) and those of the window and the download.
struct AppSettings : ConversionFields {
    std::string serverAddress = QUORBEL_COMMENT_SERVER;  // comment server, host[:port] without scheme
    std::string defaultSaveFolder = ".";
    int downloadVideo = 1;
    int useBrowserCache = 1;
    std::array<int, 6> columnWidths{20, 200, 150, 500, 100, 100};  // task pages' columns, kept in the same file

    bool operator==(const AppSettings&) const = default;
};

// The main window's settings. Workers read a copy while the settings dialog may store new values.
class SettingsStore {
  public:
    AppSettings Get() const {
        std::lock_guard lock(mutex_);
        return settings_;
    }
    void Set(const AppSettings& settings) {
        std::lock_guard lock(mutex_);
        settings_ = settings;
    }
    // Changes the settings in place under the lock (for a single field, as the task pages store a column width).
    template <typename Change>
    void Update(Change&& change) {
        std::lock_guard lock(mutex_);
        change(settings_);
    }

  private:
    mutable std::mutex mutex_;
    AppSettings settings_;
};

}  // namespace quorbel
