// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One download task.
#include <string>
#include <vector>

namespace quorbel {

struct TaskRecord {
    std::string pageUrl;  // the identity of the task, exactly as the user gave it
    std::string saveName;
    std::string saveFolder;
    std::string startTime;  // "%y-%m-%d %H:%M:%S", empty until the first run
    std::string endTime;
    std::vector<std::string> partUrls;  // empty: the page must be resolved (again)
    std::string commentUrl;
    int playerKind = 0;  // 0 old player, 1 any other; also the comment-format flag of the conversion

    // Two records are the same task when their page addresses are byte for byte equal.
    bool SameTask(const TaskRecord& other) const { return pageUrl == other.pageUrl; }
    bool operator==(const TaskRecord&) const = default;  // every field; for tests
};

}  // namespace quorbel
