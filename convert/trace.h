#pragma once
// Per-item trace lines, written only when QUORBEL_TRACE is set: millions of them would flood a terminal.
#include <cstdarg>

namespace quorbel {

// True when the environment variable QUORBEL_TRACE is set (read once).
bool TraceEnabled();
// printf to standard output when tracing is on.
void TraceLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace quorbel
