// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One task's run as it is handed from step to step, and what a step sees of the program. The paths a step makes
// reach the next step only through the run; the settings and options are a snapshot taken when the task starts, so
// that a step never reads a store another thread may be changing.
#include <string>
#include <utility>

#include "app/reporting.h"
#include "app/window_port.h"
#include "convert/layout_options.h"
#include "net/site_config.h"
#include "platform/partial_files.h"
#include "platform/write_limit.h"
#include "settings/app_settings.h"
#include "settings/download_options.h"
#include "tasks/task_record.h"

namespace quorbel {

struct TaskRun {
    TaskRun() = default;
    explicit TaskRun(TaskRecord record) : task(std::move(record)) {}

    TaskRecord task;
    std::string commentFile;   // the saved comment file; empty until the download saved it
    std::string subtitleFile;  // the conversion's script beside it; empty until written
    std::string videoFile;     // the joined video; empty unless the download made it whole
    std::string remuxedVideo;  // the video in the container the options ask for; empty unless remuxed
};

struct StepContext {
    WindowPort& window;
    Reporting& reporting;
    const SiteConfig& site;
    AppSettings settings;
    DownloadOptions download;
    LayoutOptions layout;
    WriteLimit disk;                // none but in the tests
    PartialFiles& partialFiles;     // what the running task wrote so far: removed when it is cancelled
    std::string unfinishedRecords;  // where a file written under a name of its own until whole is recorded
};

}  // namespace quorbel
