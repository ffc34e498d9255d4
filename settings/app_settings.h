#pragma once
// Every user setting, with its default.
#include <algorithm>
#include <array>
#include <mutex>
#include <string>

#include "build_config.h"

namespace quorbel {

struct AppSettings {
    std::string serverAddress = QUORBEL_COMMENT_SERVER;  // comment server, host[:port] without scheme
    std::string defaultSaveFolder = ".";
    int downloadVideo = 1;
    int useBrowserCache = 1;
    int convertScrolling = 1;
    int convertBottom = 1;
    int convertTop = 1;
    int effectsOnly = 0;
    int newFormat = 1;  // 1: local comment files are in the current format
    int scrollBackoff = 1;
    std::string fontName = "宋体";
    int spacingBig = 2;
    int spacingMedium = 1;
    int spacingSmall = 1;
    double displayTime = 3.0;                                      // seconds
    std::array<int, 6> columnWidths{20, 200, 150, 500, 100, 100};  // task pages' columns, kept in the same file

    bool operator==(const AppSettings&) const = default;
};

// The ranges in which the conversion takes the letter spacings and the display time (the dialog offers spacings of
// 0 to 10); a value outside takes the nearest in range. Past them a value only overflows the layout's arithmetic.
inline constexpr int kLeastSpacing = 0;
inline constexpr int kMostSpacing = 10;
inline constexpr double kLeastDisplayTime = 0.1;
inline constexpr double kMostDisplayTime = 3600.0;

// The nearest display time in range, for a positive finite number of seconds.
inline double ClampDisplayTime(double seconds) {
    return std::clamp(seconds, kLeastDisplayTime, kMostDisplayTime);
}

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
