#pragma once
// Everything the main window owns and every worker reaches through it: settings, task lists, reporting state,
// the local-conversion queue and where the program's files and the site are. Workers receive it as their only
// argument, as they receive the main window.
#include <deque>
#include <mutex>
#include <string>

#include "app/reporting.h"
#include "app/window_port.h"
#include "net/site_config.h"
#include "settings/app_settings.h"
#include "settings/layout_options.h"
#include "tasks/task_lists.h"

namespace quorbel {

struct MainWindowState {
    MainWindowState(WindowPort& window, std::string programFolder, SiteConfig site = {})
        : window(window), programFolder(std::move(programFolder)), site(std::move(site)), reporting(window) {
        layout.Set(LoadProgramLayoutOptions(this->programFolder));
    }

    WindowPort& window;
    const std::string programFolder;  // settings, presets, task file
    const SiteConfig site;
    SettingsStore settings;
    LayoutStore layout;  // the readable layout and the filters, from quorbel-options.conf
    TaskLists tasks;
    Reporting reporting;
    // Comment files waiting for the local conversion; appended by the window thread before the worker starts.
    std::mutex localQueueMutex;
    std::deque<std::string> localQueue;
};

}  // namespace quorbel
