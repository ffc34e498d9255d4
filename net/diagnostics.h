#pragma once
// Diagnostic lines of the network steps: standard output, never shown to the user. Trace lines (one per item) only
// when QUORBEL_TRACE is set.
#include <cstdarg>

namespace quorbel {

// printf-style line to standard output.
void NetDiagnostic(const char* format, ...) __attribute__((format(printf, 1, 2)));

// True when the environment variable QUORBEL_TRACE is set.
bool TraceEnabled();

}  // namespace quorbel
