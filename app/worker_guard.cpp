// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/worker_guard.h"
#include "platform/diagnostics.h"

#include <cstdio>
#include <exception>

namespace quorbel {

std::string CurrentExceptionText() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

bool RunGuarded(WindowPort& window, const std::function<void()>& work) {
    std::string fault;
    try {
        work();
        return true;
    } catch (...) {
        fault = CurrentExceptionText();
    }
    // The box is the last thing this work does; if even the window cannot show it, standard error still says why.
    try {
        window.ShowMessage(fault, kProgramFaultCaption, MessageButtons::Ok, MessageOwner::NoOwner);
    } catch (...) {
        Diagnostic(DiagnosticKind::kFault, "%s %s\n", kProgramFaultCaption, fault.c_str());
    }
    return false;
}

}  // namespace quorbel
