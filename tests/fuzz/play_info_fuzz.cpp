// SPDX-License-Identifier: GPL-3.0-or-later
// The play-info document as the video host's service could send it.
#include <string>
#include <vector>

#include "net/play_info.h"
#include "tests/fuzz/fuzz_scratch.h"

using namespace quorbel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::WriteScratch("play_info.xml", fuzz::AsText(data, size));
    std::vector<std::string> segments;
    ReadPlayInfo(path, segments);
    return 0;
}
