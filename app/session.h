// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One run of the program, whichever front it has (the window, or quorbel-get over a console): settings, task lists,
// reporting, the local-conversion queue and where the program's files and the site are. The front owns it and hands
// it to its workers and the runner; a step of a task sees only its StepContext. The front it talks to is its window
// port.
#include <atomic>
#include <deque>
#include <mutex>
#include <set>
#include <string>

#include "app/layout_options_file.h"
#include "app/reporting.h"
#include "app/task_run.h"
#include "app/window_port.h"
#include "net/site_config.h"
#include "platform/own_file_damage.h"
#include "platform/partial_files.h"
#include "platform/paths.h"
#include "platform/write_limit.h"
#include "settings/app_settings.h"
#include "settings/options_store.h"
#include "tasks/task_lists.h"
#include "tasks/task_notes.h"

namespace quorbel {

struct Session {
    Session(WindowPort& window, ProgramFolders folders, SiteConfig site = {})
        : window(window),
          programFolder(std::move(folders.settings)),
          stateFolder(std::move(folders.state)),
          site(std::move(site)),
          options(programFolder, stateFolder, &damagedFiles),
          reporting(window) {}

    WindowPort& window;
    const std::string programFolder;  // settings, presets, options
    const std::string stateFolder;    // the task file and the window's place
    const SiteConfig site;
    // The own files found damaged at the start, moved aside before anything could be saved over them; declared
    // before the options, whose loading reports to it.
    OwnFileDamage damagedFiles;
    SettingsStore settings;
    OptionsStore options;  // quorbel-options.conf: the features beyond the written behaviour, all off when absent
    TaskLists tasks;
    TaskNotes taskNotes;  // why each failed task failed, and its last run's log
    Reporting reporting;
    // Comment files waiting for the local conversion; appended by the window thread before the worker starts.
    std::mutex localQueueMutex;
    std::deque<std::string> localQueue;
    std::string lastLocalFolder;  // where the local conversion's files were chosen last; "" before the first
    // One runner and one local conversion at a time, and never both: each is claimed on the window thread before its
    // worker starts and released when that worker ends, so a double click, Enter or the other button cannot start a
    // second consumer of the running list or of the current comment file.
    std::atomic<bool> runnerClaimed{false};
    std::atomic<bool> localConversionClaimed{false};
    // Cancelling the running task: its transfers end within a fraction of a second (the runner installs the flag on
    // its thread), the files it wrote so far are removed and it goes to the failed list. stopRunner also ends the
    // run after it, as leaving the program or Ctrl+C in quorbel-get does.
    std::atomic<bool> cancelTask{false};
    std::atomic<bool> stopRunner{false};
    // Set once every file of the task in progress is whole: a cancel then ends only what follows (the remux).
    std::atomic<bool> taskFilesWhole{false};
    // Finished tasks whose video stayed an FLV because the remux into the container asked for failed (not one that
    // was cancelled): quorbel-get counts them as failures in its exit status.
    std::atomic<int> remuxesFailed{0};
    PartialFiles runningTaskFiles;
    // The records of files written under a name of their own until whole (UnfinishedFile): in the program's state
    // folder (quorbel-get's own folder is private), so that the next start of either front finds them.
    std::string unfinishedRecords = UnfinishedFilesFolder(StateFolder());
    // Where every file a worker writes counts its disk as full: none but in the tests.
    WriteLimit disk;
    // The failed saves of the program's own files told to the user so far, each told once.
    std::mutex toldSaveFailuresMutex;
    std::set<std::string> toldSaveFailures;
};

// What a step of a task sees of the session: its collaborators and a snapshot of the settings and options now.
inline StepContext StepContextOf(Session& session) {
    return {session.window,         session.reporting,          session.site,
            session.settings.Get(), session.options.Download(), LayoutOptionsOf(session.options),
            session.disk,           session.runningTaskFiles,   session.unfinishedRecords};
}

}  // namespace quorbel
