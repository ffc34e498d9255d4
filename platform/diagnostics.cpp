// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/diagnostics.h"

#include <cstdio>
#include <cstdlib>

namespace quorbel {

bool TraceEnabled() {
    // Read on the first call only; a function-local static is initialised once even when threads
    // race, so setting the variable later changes nothing.
    static const bool enabled = std::getenv("QUORBEL_TRACE") != nullptr;
    return enabled;
}

void Diagnostic(DiagnosticKind kind, const char* format, ...) {
    // Checked before any formatting, so a dropped trace costs only this test.
    if (kind == DiagnosticKind::kTrace && !TraceEnabled()) {
        return;
    }
    std::FILE* stream = kind == DiagnosticKind::kFault ? stderr : stdout;
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stream, format, arguments);
    va_end(arguments);
    // kTrace text stays in stdio's buffer until a later flush or the program's exit writes it.
    if (kind != DiagnosticKind::kTrace) {
        std::fflush(stream);
    }
}

}  // namespace quorbel
