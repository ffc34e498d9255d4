// SPDX-License-Identifier: GPL-3.0-or-later
// Reading, merging and writing comment files through the comment-file component.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "bench/bench_folder.h"
#include "bench/comment_generator.h"
#include "components/xml_combine.h"
#include "text/encoding.h"

namespace quorbel::bench {
namespace {

// Generated files live in one folder for the whole run.
class Files {
  public:
    // The name encodes count, layout and seed, e.g. 10000 attribute comments with seed 1 give
    // "10000-a-1.xml"; a file is generated once per run and later calls return the cached path,
    // whose reference stays valid because std::map never moves its elements on insert.
    const std::u16string& Get(long count, CommentLayout layout, std::uint64_t seed = 1) {
        const std::string name =
            std::to_string(count) + (layout == CommentLayout::kElement ? "-e-" : "-a-") + std::to_string(seed) + ".xml";
        auto found = paths_.find(name);
        if (found != paths_.end()) {
            return found->second;
        }
        const std::string path = folder_.Path() + "/" + name;
        CommentFileOptions options;
        options.count = count;
        // A million comments or more are spread over 7200 seconds, fewer over 1440.
        options.seconds = count >= 1000000 ? 7200 : 1440;
        options.layout = layout;
        options.seed = seed;
        // A file that cannot be generated ends the whole run with the system's error for that
        // path.
        if (!WriteCommentFile(options, path)) {
            std::perror(path.c_str());
            std::exit(1);
        }
        return paths_.emplace(name, Utf8ToUtf16(path)).first->second;
    }

    // One output path, overwritten by every merge iteration.
    std::string Output() const { return folder_.Path() + "/out.xml"; }

  private:
    BenchFolder folder_;
    std::map<std::string, std::u16string> paths_;
};

Files files;

void ReadComments(benchmark::State& state, CommentLayout layout) {
    const std::u16string& path = files.Get(state.range(0), layout);
    // The size is taken once, outside the timed loop.
    const auto bytes = std::filesystem::file_size(Utf16ToUtf8(path));
    for (auto _ : state) {
        // A new CXmlCombine each iteration, so every read starts from an empty component.
        CXmlCombine combine;
        benchmark::DoNotOptimize(combine.OpenSourceXml(path));
        // ClobberMemory makes the compiler treat memory as read and written here, so the loaded
        // comments cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
    state.SetItemsProcessed(state.range(0) * state.iterations());
}

void BM_ReadAttributeForm(benchmark::State& state) {
    ReadComments(state, CommentLayout::kAttribute);
}
void BM_ReadElementForm(benchmark::State& state) {
    ReadComments(state, CommentLayout::kElement);
}

// Two files that share half their comments, as a fresh download shares most of an older one.
void BM_MergeAndWrite(benchmark::State& state) {
    const long count = state.range(0);
    const std::u16string& source = files.Get(count, CommentLayout::kAttribute);
    // Same layout and seed as the source, with half its count.
    const std::u16string& added = files.Get(count / 2, CommentLayout::kAttribute);
    const std::u16string output = Utf8ToUtf16(files.Output());
    for (auto _ : state) {
        CXmlCombine combine;
        combine.OpenSourceXml(source);
        combine.OpenAddXml(added);
        benchmark::DoNotOptimize(combine.Merge());
        // Any nonzero result of WriteToFile counts as failure and marks the run as an error.
        if (combine.WriteToFile(output) != 0) {
            state.SkipWithError("cannot write the merged file");
        }
    }
    // Items are the comments of both inputs: 100000 gives 150000 per iteration.
    state.SetItemsProcessed(count * 3 / 2 * state.iterations());
}

BENCHMARK(BM_ReadAttributeForm)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadElementForm)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeAndWrite)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorbel::bench

BENCHMARK_MAIN();
