// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/collision_rename.h"

#include <string_view>

#include "text/time_stamps.h"

namespace quorbel {

namespace {

// "(09-12-31 23_05_07)": digits where the pattern has 'd'.
bool IsStamp(std::string_view text) {
    constexpr std::string_view kPattern = "(dd-dd-dd dd_dd_dd)";
    if (text.size() != kPattern.size()) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kPattern[i] == 'd' ? !digit : text[i] != kPattern[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string RenamedAfterCollision(const std::string& saveName, NameProblem problem, std::time_t when) {
    const std::string stamp = "(" + RenameStamp(when) + ")";
    if (problem == NameProblem::kCannotCreate) {
        return stamp;
    }
    // A task downloaded again has the stamp of its earlier download: the new one takes its place. Within the same
    // second the name would not change, so the stamp is added.
    constexpr size_t kStampSize = 19;
    if (saveName.size() >= kStampSize && IsStamp(std::string_view(saveName).substr(saveName.size() - kStampSize))) {
        std::string renamed = saveName.substr(0, saveName.size() - kStampSize) + stamp;
        if (renamed != saveName) {
            return renamed;
        }
    }
    return saveName + stamp;
}

}  // namespace quorbel
