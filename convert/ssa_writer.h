// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The subtitle script: header, five styles, one event per comment line, in UTF-16LE.
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/subtitle_converter.h"

namespace quorbel {

// Creates basePath + ".ssa" and writes the script, placing every comment of the list in order. 0 on success;
// -1 when the file cannot be created (nothing written) or a write fails (the file keeps what was written);
// converter.failure then holds the reason.
int WriteSsaFile(SubtitleConverter& converter);

// "H:MM:SS.CC" with C's truncating arithmetic (-1.95 gives "0:00:-1.-95"); "" when the hours do not fit in
// 32 bits or the time is not finite.
std::string FormatSsaTime(double seconds);

// A time as FormatSsaTime writes it, in the script's units, kept without allocating: every event writes two.
struct SsaTime {
    char16_t units[24] = {};  // the longest, "-2147483648:-59:-59.-99", takes 23
    int size = 0;
    std::u16string_view View() const { return {units, static_cast<size_t>(size)}; }
};
// The same into `time`; false (size 0) when the time cannot be written.
bool FormatSsaTime(double seconds, SsaTime& time);

// Formats one Dialogue event with a move from (x1, y1) to (x2, y2) and queues it on the output.
void WriteEvent(SubtitleConverter& converter, const SsaTime& start, const SsaTime& end, std::u16string_view style,
                long long x1, long long y1, long long x2, long long y2, uint32_t colour, int fs,
                std::u16string_view text);

}  // namespace quorbel
