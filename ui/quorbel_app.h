// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's start: the network library, the lock of the program's files (one window per state folder), then the
// main window until it closes.
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "platform/paths.h"

namespace quorbel {

class CQuorbelDlg;

class CQuorbelApp {
  public:
    struct Environment {
        ProgramFolders folders{std::string()};
        std::vector<std::string> addresses;  // page addresses given on the command line, added once the window is up
        bool checkSite = false;     // whether the log tells at start that nothing answers at the server address
        std::string earlierFolder;  // where an earlier version kept every file; moved from at the start, "" for none
        std::string applicationName;
        // A message box without owner (the window is not there yet).
        std::function<void(const QString& text, const QString& caption)> showMessage;
        // Shows the window until it closes (the program's own ends the process there).
        std::function<void(CQuorbelDlg& window)> runWindow;
    };
    // The program's own folders, real message boxes, the window run until it closes.
    static Environment SystemEnvironment();

    explicit CQuorbelApp(Environment environment) : environment_(std::move(environment)) {}

    // Runs the start-up steps and the window; returns the exit code (1 when the program could not start).
    int InitInstance();

  private:
    Environment environment_;
};

}  // namespace quorbel
