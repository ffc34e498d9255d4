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

// Formats one Dialogue event with a move from (x1, y1) to (x2, y2) and queues it on the output.
void WriteEvent(SubtitleConverter& converter, std::string_view start, std::string_view end, std::string_view style,
                long long x1, long long y1, long long x2, long long y2, uint32_t colour, int fs,
                std::u16string_view text);

}  // namespace quorbel
