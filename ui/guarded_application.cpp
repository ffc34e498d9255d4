// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/guarded_application.h"

#include <QMessageBox>
#include <cstdio>

#include "app/worker_guard.h"
#include "ui/qt_text.h"

namespace quorbel {

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    std::string fault;
    try {
        // Every event of the window thread passes through here, so one try block covers all its
        // handlers.
        return QApplication::notify(receiver, event);
    } catch (...) {
        fault = CurrentExceptionText();
    }
    std::fprintf(stderr, "%s %s\n", kProgramFaultCaption, fault.c_str());
    // QMessageBox::warning runs its own event loop, so events arriving while the box is open pass
    // through notify again.
    QMessageBox::warning(activeWindow(), ToQt(kProgramFaultCaption), ToQt(fault));
    return false;
}

}  // namespace quorbel
