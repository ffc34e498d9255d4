// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Task steps that touch no network and no file: the page of an address is resolved into a title and two segments,
// except addresses that hold "fail" (a failure); every call is counted.
#include <atomic>
#include <string>

#include "app/task_steps.h"

namespace quorbel::testing {

// The counters are atomic so that a test thread can read them while the steps run on another
// thread.
struct FakeSteps {
    std::atomic<int> resolveCalls{0};
    std::atomic<int> downloadCalls{0};
    std::atomic<int> convertCalls{0};
    std::string lastServer;

    TaskSteps Steps() {
        TaskSteps steps;
        steps.resolve = [this](const std::string& pageUrl, const std::string& server, const StepContext&,
                               TaskRecord& task) {
            ++resolveCalls;
            lastServer = server;
            task.pageUrl = pageUrl;
            // Any address that holds "fail" anywhere fails before the record is filled, so the
            // task keeps its earlier save folder and segment list.
            if (pageUrl.find("fail") != std::string::npos) {
                return Outcome(OutcomeKind::Failed, "fail");
            }
            if (task.saveName.empty()) {
                task.saveName = "title of " + pageUrl.substr(pageUrl.rfind('/') + 1);
            }
            task.saveFolder = "/saved";
            task.partUrls = {pageUrl + "/0.flv", pageUrl + "/1.flv"};
            task.commentUrl = pageUrl + "/comment_on.xml";
            task.playerKind = 1;
            return Outcome::Success();
        };
        steps.download = [this](const StepContext&, TaskRun& run) {
            ++downloadCalls;
            // After the fake resolve this is "/saved/title of 42.xml"; nothing is written to disk.
            run.commentFile = run.task.saveFolder + "/" + run.task.saveName + ".xml";
            return Outcome::Success();
        };
        steps.convert = [this](const StepContext&, TaskRun&) {
            ++convertCalls;
            return Outcome::Success();
        };
        return steps;
    }
};

// The folder "/old" differs from the "/saved" that the fake resolve sets, so a test can tell
// whether a record was resolved again.
inline TaskRecord MakeTask(const std::string& pageUrl, const std::string& saveName,
                           std::vector<std::string> partUrls = {}) {
    TaskRecord task;
    task.pageUrl = pageUrl;
    task.saveName = saveName;
    task.saveFolder = "/old";
    task.startTime = "09-12-31 23:05:07";
    task.endTime = "09-12-31 23:06:00";
    task.partUrls = std::move(partUrls);
    task.commentUrl = pageUrl + "/c.xml";
    task.playerKind = 1;
    return task;
}

}  // namespace quorbel::testing
