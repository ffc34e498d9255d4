// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/time_stamps.h"

namespace quorbel {
namespace {

// Converts in the local time zone. strftime returns 0 when the text would not fit in 64 bytes, and
// the result is then an empty string.
std::string FormatLocal(std::time_t when, const char* format) {
    std::tm local{};
    localtime_r(&when, &local);
    char buffer[64];
    const size_t length = std::strftime(buffer, sizeof buffer, format, &local);
    return std::string(buffer, length);
}

}  // namespace

std::string TaskTimeStamp(std::time_t when) {
    return FormatLocal(when, "%y-%m-%d %H:%M:%S");
}

std::string RenameStamp(std::time_t when) {
    return FormatLocal(when, "%y-%m-%d %H_%M_%S");
}

}  // namespace quorbel
