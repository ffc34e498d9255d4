// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one owner of quorbel-options.conf: it reads the file once, hands out typed views of it, and is its only
// writer, replacing the file whole and atomically whenever a view is saved. Keys it does not know and comment lines
// are written back as they were read.
#include <mutex>
#include <string>

#include "platform/outcome.h"
#include "platform/own_file_damage.h"
#include "settings/download_options.h"
#include "settings/layout_values.h"
#include "settings/options_file.h"

namespace quorbel {

// Where the main window opens: off unless "remember_window_geometry" is set.
struct WindowOptions {
    bool rememberGeometry = false;
    std::string geometry;  // "window_geometry": "x,y,width,height" as the window wrote it; the window parses it

    bool operator==(const WindowOptions&) const = default;
};

// Shared by the window and its workers: a view is read whole under a lock, as the settings are.
class OptionsStore {
  public:
    // Reads programFolder/quorbel-options.conf; a missing or unreadable file gives every option its default. Where
    // the window was closed is state, not a choice: with a state folder of its own it is kept there, in
    // quorbel-state.conf (read from the options file until first written there, as an earlier version kept it).
    // A file that does not read as whole goes to damage (when given), which may move it aside; what could be read
    // is then written back in its place.
    explicit OptionsStore(const std::string& programFolder, const std::string& stateFolder = {},
                          OwnFileDamage* damage = nullptr);
    OptionsStore(const OptionsStore&) = delete;
    OptionsStore& operator=(const OptionsStore&) = delete;

    DownloadOptions Download() const;
    LayoutValues Layout() const;
    WindowOptions Window() const;

    // Stores the view and replaces the file with every option. When the file cannot be written the view is used
    // all the same until the program ends, and the outcome (CannotWrite) gives the reason.
    Outcome Save(const DownloadOptions& options);
    Outcome Save(const LayoutValues& values);
    // Stores where the window was closed while the option to remember it is on; otherwise writes nothing.
    Outcome SaveWindowGeometry(const std::string& geometry);

    // Uses the view for this run only; the file never gets it: the command line's flags.
    void Use(const DownloadOptions& options);
    void Use(const LayoutValues& values);

  private:
    Outcome SaveLocked();

    const std::string path_;
    const std::string statePath_;  // "" when the state is kept in the options file
    mutable std::mutex mutex_;
    OptionsFile file_;  // what the file holds: every key, known or not
    OptionsFile state_;
    // The views in use: the file's, or what this run uses without keeping.
    DownloadOptions download_;
    LayoutValues layout_;
    WindowOptions window_;
};

}  // namespace quorbel
