// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's diagnostic lines: never shown in the window, written where a terminal or a log catches them.
#include <cstdarg>

namespace quorbel {

enum class DiagnosticKind {
    // Standard output, flushed at once so that it keeps its place among the lines of other streams.
    kLine,
    // Standard output, only while tracing is on, left in stdio's buffer: one line per item, millions of them in a
    // large conversion, where a flush per line would cost a system call each.
    kTrace,
    // Standard error: faults that must be seen even when standard output is discarded.
    kFault,
};

// True when the environment variable QUORBEL_TRACE is set (read once): the one switch of every trace line.
bool TraceEnabled();

// printf-style text of the given kind; a kTrace text is dropped while tracing is off.
void Diagnostic(DiagnosticKind kind, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace quorbel
