// scan_server over 1,000 resources holding 100,000 files, against its peers in
// the same run: single-threaded ripgrep reading the same Lua files
// (`rg -j1 --no-ignore -c -g '*.lua' '^version' RESOURCES`) and ripgrep with its
// default thread count. Reports the times per iteration and both ratios.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "scanner/scan.h"
#include "support/bench_support.h"

namespace kestravon::bench {
namespace {

namespace fs = std::filesystem;

// The scan corpus of bench_support: 1,000 resources holding 100,000 files.
struct Corpus {
  ScratchDir scratch{"kestravon_bench_"};
  fs::path resources = scratch.path() / "resources";
  Corpus() { scan_corpus(resources); }
};

void BM_ScanVsRipgrep(benchmark::State& state) {
  Corpus corpus;
  const std::string rg_args = " --no-ignore -c -g '*.lua' '^version' " + quoted(corpus.resources) + " > /dev/null";
  const std::string rg_single = "rg -j1" + rg_args;
  const std::string rg_threads = "rg" + rg_args;
  // Warm the page cache for everyone. rg exits 0 when something matched.
  time_peer(state, rg_threads);

  double scan_total = 0;
  double single_total = 0;
  double threads_total = 0;
  for (auto _ : state) {
    single_total += time_peer(state, rg_single);
    threads_total += time_peer(state, rg_threads);
    const auto start = Clock::now();
    auto result = kestravon::scan_server(corpus.resources.string());
    const double scan_time = seconds_since(start);
    if (!result || result->scripts.size() != kScanCorpusResources) state.SkipWithError("scan failed");
    benchmark::DoNotOptimize(result);
    state.SetIterationTime(scan_time);
    scan_total += scan_time;
  }
  state.counters["scan_ms"] = ms_per_iteration(scan_total);
  state.counters["rg_j1_ms"] = ms_per_iteration(single_total);
  state.counters["rg_ms"] = ms_per_iteration(threads_total);
  state.counters["ratio_rg_j1"] = single_total > 0 ? scan_total / single_total : 0;
  state.counters["ratio_rg"] = threads_total > 0 ? scan_total / threads_total : 0;
}
BENCHMARK(BM_ScanVsRipgrep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace kestravon::bench

BENCHMARK_MAIN();
