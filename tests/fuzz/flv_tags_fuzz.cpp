// SPDX-License-Identifier: GPL-3.0-or-later
// FLV segments as a video host or a damaged disk could give them: one or two sources joined tag by tag, as the
// video download and the join do.
#include <fuzzer/FuzzedDataProvider.h>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "components/flv_parse.h"

using namespace quorbel;

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Copies every tag of the current source; the count guards against a reader that never reports the end.
void CopyTags(CFLVParse& parse, std::FILE* output) {
    uint8_t* tag = nullptr;
    for (int count = 0; count < 1000000; ++count) {
        const int length = parse.ReadSingleTag(tag);
        if (length == -1)
            return;
        if (length < 0 || tag == nullptr)
            std::abort();  // a length the callers would pass to fwrite
        std::fwrite(tag, 1, static_cast<size_t>(length), output);
        parse.ReleaseData(tag);
        if (tag != nullptr)
            std::abort();
    }
    std::abort();  // a source of a few kilobytes cannot hold a million tags
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const bool twoSources = input.ConsumeBool();
    std::string first = twoSources ? input.ConsumeRandomLengthString(size) : input.ConsumeRemainingBytesAsString();
    std::string second = input.ConsumeRemainingBytesAsString();
    // fmemopen refuses an empty buffer; a source of one byte is as short as a read can tell.
    if (first.empty())
        first.push_back('\0');
    if (second.empty())
        second.push_back('\0');

    char* joined = nullptr;
    size_t joinedSize = 0;
    File output(open_memstream(&joined, &joinedSize));
    File firstSource(fmemopen(first.data(), first.size(), "rb"));
    File secondSource(fmemopen(second.data(), second.size(), "rb"));
    if (!output || !firstSource || !secondSource)
        std::abort();
    try {
        CFLVParse parse(firstSource.get());
        parse.WriteMetaTag(output.get());
        CopyTags(parse, output.get());
        if (twoSources) {
            parse.SetNextSourceFile(secondSource.get());
            CopyTags(parse, output.get());
        }
    } catch (const CFLVParseNotFLVFileException&) {
        // A source that is no FLV file: the callers measure it another way.
    }
    output.reset();
    std::free(joined);
    return 0;
}
