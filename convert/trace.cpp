/*
 * Per-item printf output to standard output, switched on by the QUORBEL_TRACE environment
 * variable.
 */
#include "convert/trace.h"

#include <cstdio>
#include <cstdlib>

namespace quorbel {

bool TraceEnabled() {
    // A function-local static is read once, so setting or unsetting the variable later in the run
    // changes nothing.
    static const bool enabled = std::getenv("QUORBEL_TRACE") != nullptr;
    return enabled;
}

void TraceLine(const char* format, ...) {
    if (!TraceEnabled()) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
}

}  // namespace quorbel
