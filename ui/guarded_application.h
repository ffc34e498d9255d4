// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application object of the window: the wall around every handler of the window thread.
#include <QApplication>

namespace quorbel {

class GuardedApplication : public QApplication {
  public:
    using QApplication::QApplication;

    // Delivers the event; an exception that a handler lets out is shown in the fault box, and the window goes on
    // instead of the process ending.
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace quorbel
