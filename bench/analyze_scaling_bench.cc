// How analyze_zip grows with the number of resource folders: archives of
// 20,000 and 80,000 folders, each holding only its manifest, analysed in the
// same run. The ratio of the two times is the figure to watch: four times the
// folders should cost about four times the time, far from sixteen.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/bench_support.h"
#include "zip_ops/analyze.h"

namespace kestravon::bench {
namespace {

namespace fs = std::filesystem;

// n resource folders under [many]/, packed by Info-ZIP zip without compression.
struct FolderCorpus {
  ScratchDir scratch{"kestravon_bench_"};
  fs::path zip;

  explicit FolderCorpus(int n) {
    zip = scratch.path() / "update.zip";
    const fs::path src = scratch.path() / "src";
    for (int i = 0; i < n; ++i)
      put(src / "[many]" / ("res_" + std::to_string(i)) / "fxmanifest.lua", "fx_version 'cerulean'\n");
    const std::string command = "cd " + quoted(src) + " && zip -q -r -0 " + quoted(zip) + " '[many]'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "zip failed\n");
    fs::remove_all(src);
  }
};

double analyze_seconds(benchmark::State& state, const FolderCorpus& corpus, std::size_t folders) {
  const auto start = Clock::now();
  auto result = kestravon::analyze_zip(corpus.zip.string());
  const double t = seconds_since(start);
  if (!result || result->resource_folders.size() != folders) state.SkipWithError("analysis failed");
  benchmark::DoNotOptimize(result);
  return t;
}

void BM_AnalyzeFolderScaling(benchmark::State& state) {
  constexpr int kSmall = 20000;
  constexpr int kLarge = 80000;
  const FolderCorpus small(kSmall);
  const FolderCorpus large(kLarge);
  double small_total = 0, large_total = 0;
  for (auto _ : state) {
    small_total += analyze_seconds(state, small, kSmall);
    const double t = analyze_seconds(state, large, kLarge);
    large_total += t;
    state.SetIterationTime(t);
  }
  state.counters["ms_20000"] = ms_per_iteration(small_total);
  state.counters["ms_80000"] = ms_per_iteration(large_total);
  state.counters["ratio"] = small_total > 0 ? large_total / small_total : 0;
}
BENCHMARK(BM_AnalyzeFolderScaling)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace kestravon::bench

BENCHMARK_MAIN();
