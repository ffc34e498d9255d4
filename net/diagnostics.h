#pragma once
// Diagnostic lines of the network steps: standard output, never shown to the user. Trace lines (one per item) go
// through convert/trace.h, only when QUORBEL_TRACE is set.
#include <cstdarg>

#include "convert/trace.h"  // TraceEnabled(), the one switch for every trace line

namespace quorbel {

// printf-style line to standard output.
void NetDiagnostic(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace quorbel
