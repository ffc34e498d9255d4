#include "net/diagnostics.h"

#include <cstdio>
#include <cstdlib>

namespace quorbel {

void NetDiagnostic(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

bool TraceEnabled() {
    static const bool enabled = std::getenv("QUORBEL_TRACE") != nullptr;
    return enabled;
}

}  // namespace quorbel
