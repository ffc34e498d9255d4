// SPDX-License-Identifier: GPL-3.0-or-later
// Comment files of either layout, as a server or a damaged disk gives them: read as source, read as the file to
// merge, merged and written back. A written file must read back to the same comments.
#include <fuzzer/FuzzedDataProvider.h>
#include <cstdlib>

#include "components/xml_combine.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "text/encoding.h"

using namespace quorbel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // Most inputs are one file; some are split in two to exercise the merge with two hostile files.
    const bool twoFiles = input.ConsumeBool();
    const std::string added = twoFiles ? input.ConsumeRandomLengthString(size) : std::string();
    const std::string source = input.ConsumeRemainingBytesAsString();

    const std::u16string sourcePath = Utf8ToUtf16(fuzz::WriteScratch("source.xml", source));
    const std::u16string addedPath = Utf8ToUtf16(fuzz::WriteScratch("added.xml", added));
    const std::u16string outPath = Utf8ToUtf16(fuzz::ScratchFolder() + "/merged.xml");

    CXmlCombine combine;
    combine.OpenSourceXml(sourcePath);
    if (twoFiles) {
        combine.OpenAddXml(addedPath);
        combine.Merge();
    }
    if (combine.WriteToFile(outPath) == 0) {
        CXmlCombine reread;
        reread.OpenSourceXml(outPath);
        if (reread.entries != combine.entries) {
            std::abort();  // what was written does not read back: the next refresh would lose or alter comments
        }
    }
    return 0;
}
