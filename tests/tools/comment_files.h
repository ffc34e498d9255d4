// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Comment files for the tools' tests, in the element form the demo site serves.
#include <string>
#include <utility>
#include <vector>

namespace quorbel::testing {

// A comment file with one scrolling comment (mode 1) per (play time, text).
inline std::string CommentFile(const std::vector<std::pair<std::string, std::string>>& comments) {
    std::string file = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<information>\n";
    for (const auto& [playTime, text] : comments) {
        file += "<data><playTime>" + playTime + "</playTime><message fontsize=\"25\" color=\"16777215\" mode=\"1\">" +
                text + "</message><times>2009-12-31 23:05:07</times></data>\n";
    }
    return file + "</information>\n";
}

// The start times ("0:00:02.50") of a script's events, in the script's order.
inline std::vector<std::string> EventStarts(const std::vector<std::string>& events) {
    std::vector<std::string> starts;
    for (const std::string& event : events) {
        const size_t first = event.find(',');
        starts.push_back(event.substr(first + 1, event.find(',', first + 1) - first - 1));
    }
    return starts;
}

}  // namespace quorbel::testing
