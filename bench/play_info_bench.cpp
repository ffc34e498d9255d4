// SPDX-License-Identifier: GPL-3.0-or-later
// Reading play-info documents of 10 MB, as a hostile server could send them, against libxml2's own pull reader
// walking the same file.
#include <benchmark/benchmark.h>
#include <libxml/xmlreader.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_folder.h"
#include "net/play_info.h"

namespace quorbel::bench {
namespace {

// Each document grows to at least this many bytes: kManySegments stops after the first segment
// that takes the body past it, so its file ends a little larger, while the other two kinds carry
// one run of exactly kSize characters plus their tags.
constexpr size_t kSize = 10'000'000;

enum Kind { kManySegments, kLongText, kLongAddress };

// kManySegments repeats small durl elements, each with a CDATA address and a "\r\r\n" break;
// kLongText puts one run of 'x' inside url as plain text; kLongAddress puts the same run inside
// CDATA.
std::string Document(Kind kind) {
    std::string body = "<video>";
    switch (kind) {
        case kManySegments:
            for (int i = 0; body.size() < kSize; ++i)
                body += "<durl><url><![CDATA[http://h/" + std::to_string(i) + ".flv]]></url></durl>\r\r\n";
            break;
        case kLongText:
            body += "<durl><url>" + std::string(kSize, 'x') + "</url></durl>";
            break;
        case kLongAddress:
            body += "<durl><url><![CDATA[" + std::string(kSize, 'x') + "]]></url></durl>";
            break;
    }
    return body + "</video>";
}

// The documents live in one folder for the whole run.
class Files {
  public:
    // The file name carries the enum value, so kLongText becomes play-1.xml; a file is written
    // only when absent, so the second benchmark of a kind reads the file the first one wrote.
    std::string Get(Kind kind) {
        const std::string path = folder_.Path() + "/play-" + std::to_string(kind) + ".xml";
        if (!std::filesystem::exists(path))
            std::ofstream(path, std::ios::binary) << Document(kind);
        return path;
    }

  private:
    BenchFolder folder_;
};

// A global, so the folder and its documents outlive every benchmark of the run.
Files files;

void ReadPlayInfoBench(benchmark::State& state) {
    // range(0) is the Kind given by Arg in the registrations below.
    const std::string path = files.Get(static_cast<Kind>(state.range(0)));
    for (auto _ : state) {
        // A fresh vector each iteration, so addresses from earlier iterations never pile up.
        std::vector<std::string> urls;
        benchmark::DoNotOptimize(ReadPlayInfo(path, urls));
    }
    // Bytes are the file size on disk, so both benchmarks report comparable throughput for the
    // same kind.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::filesystem::file_size(path)));
}

// Baseline: every node of the same file through libxml2's pull reader.
void LibxmlReaderBench(benchmark::State& state) {
    const std::string path = files.Get(static_cast<Kind>(state.range(0)));
    for (auto _ : state) {
        // The reader is made inside the loop, so opening the file is timed too; XML_PARSE_NONET
        // forbids network access while loading, XML_PARSE_NOERROR silences error reports.
        xmlTextReaderPtr reader = xmlReaderForFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR);
        int nodes = 0;
        // xmlTextReaderRead gives 1 per node, 0 at the end and -1 on an error, so a broken file
        // counts only the nodes before the error.
        while (xmlTextReaderRead(reader) == 1)
            ++nodes;
        xmlFreeTextReader(reader);
        benchmark::DoNotOptimize(nodes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::filesystem::file_size(path)));
}

BENCHMARK(ReadPlayInfoBench)->Arg(kManySegments)->Arg(kLongText)->Arg(kLongAddress)->Unit(benchmark::kMillisecond);
BENCHMARK(LibxmlReaderBench)->Arg(kManySegments)->Arg(kLongText)->Arg(kLongAddress)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorbel::bench

BENCHMARK_MAIN();
