// SPDX-License-Identifier: GPL-3.0-or-later
// A video page as a hostile server could send it: any bytes, cut into lines at LF, in any of the charsets a
// response may name, scanned against any page address.
#include <fuzzer/FuzzedDataProvider.h>

#include "net/page_scan.h"

using namespace quorbel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    static const char* const kCharsets[] = {"", "GBK", "utf-8", "Big5", "no-such-charset", "UTF-16"};
    const std::string charset = kCharsets[input.ConsumeIntegralInRange<size_t>(0, std::size(kCharsets) - 1)];
    const std::string pageUrl = input.ConsumeRandomLengthString(256);
    const std::string page = input.ConsumeRemainingBytesAsString();

    size_t at = 0;
    const PageLineSource next = [&](std::string& line) {
        if (at >= page.size())
            return false;
        const size_t lf = page.find('\n', at);
        const size_t end = lf == std::string::npos ? page.size() : lf;
        line.assign(page, at, end - at);
        std::erase(line, '\r');
        at = end + 1;
        return true;
    };
    VideoPageScan result;
    ScanPageLines(next, charset, pageUrl, result);
    return 0;
}
