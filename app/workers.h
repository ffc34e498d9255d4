#pragma once
// Worker threads: started and never waited for.
#include <functional>
#include <thread>

#include "app/worker_guard.h"
#include "platform/diagnostics.h"

namespace quorbel {

// Starts the work on a thread of its own. The work guards itself (RunGuarded) where it can show the fault box; what
// still escapes is written to standard error here rather than ending the process.
inline void StartWorker(std::function<void()> work) {
    std::thread([work = std::move(work)] {
        try {
            work();
        } catch (...) {
            Diagnostic(DiagnosticKind::kFault, "%s %s\n", kProgramFaultCaption, CurrentExceptionText().c_str());
        }
    }).detach();
}

}  // namespace quorbel
