// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's start: the network library, the single-instance lock, then the main window until it closes.
#include <QString>
#include <functional>
#include <string>

namespace quorbel {

class CQuorbelDlg;

class CQuorbelApp {
  public:
    struct Environment {
        std::string programFolder;  // settings, presets, task file
        std::string lockFolder;     // where the single-instance lock file lives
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
