/*
 * Writes each printf-style diagnostic to standard output and flushes it, so it shows at once.
 */
#include "net/diagnostics.h"

#include <cstdio>

namespace quorbel {

void NetDiagnostic(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

}  // namespace quorbel
