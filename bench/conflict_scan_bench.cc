// scan_conflicts over 1,000 resources holding 50 conflict files, against its
// peer in the same run: `find RESOURCES -maxdepth 9 -name '*.kestravon-new*'`
// plus reading the 50 conflict files and their 50 local files. Reports both
// times per iteration and their ratio. And scan_conflicts over one conflict
// pair of two unrelated 200,000-line texts of single hex digits, whose line
// diff bounds its search, against GNU `diff` (default mode) on the same pair.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "conflicts/conflict_files.h"
#include "support/bench_support.h"
#include "support/config_pair.h"

namespace kestravon::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kResources = 1000;
constexpr int kConflictEvery = 20;  // 50 conflict files

// 1,000 resources in 10 category folders, each with a manifest, a client and
// a server folder and 12 files; every 20th holds a conflict pair of 200 lines.
struct Corpus {
  ScratchDir scratch{"kestravon_bench_"};
  fs::path root = scratch.path();
  fs::path resources;

  Corpus() {
    if (root.empty()) return;
    resources = root / "resources";
    std::string config_old;
    std::string config_new;
    for (int line = 0; line < 200; ++line) {
      config_old += "Config.Value" + std::to_string(line) + " = " + std::to_string(line) + "\n";
      config_new += "Config.Value" + std::to_string(line) + " = " + std::to_string(line % 7 ? line : -line) + "\n";
    }
    for (int r = 0; r < kResources; ++r) {
      const fs::path res = resources / ("[cat" + std::to_string(r % 10) + "]") / ("res" + std::to_string(r));
      put(res / "fxmanifest.lua", "fx_version 'cerulean'\nversion '1.0.0'\n");
      for (int f = 0; f < 5; ++f) {
        put(res / "client" / ("c" + std::to_string(f) + ".lua"), "print('client')\n");
        put(res / "server" / ("s" + std::to_string(f) + ".lua"), "print('server')\n");
      }
      put(res / "config.lua", config_old);
      if (r % kConflictEvery == 0) put(res / "config.lua.kestravon-new", config_new);
    }
  }
};

// The peer runs find once and reads the files it names (and their local files)
// in this process. spawn_ms is the cost of starting a shell command here, which
// the peer pays once; ratio_net leaves it out of the peer's time.
void BM_ScanConflictsVsFindAndRead(benchmark::State& state) {
  Corpus corpus;
  if (corpus.root.empty()) {
    state.SkipWithError("no scratch folder");
    return;
  }
  const fs::path list = corpus.root / "found.txt";
  const std::string find =
      "find " + quoted(corpus.resources) + " -maxdepth 9 -name '*.kestravon-new*' > " + quoted(list);
  const std::string suffix = ".kestravon-new";

  double scan_total = 0;
  double peer_total = 0;
  double spawn_total = 0;
  for (auto _ : state) {
    peer_total += time_peer(state, find, "find failed");
    auto start = Clock::now();
    std::ifstream names(list);
    std::size_t bytes = 0;
    for (std::string name; std::getline(names, name);) {
      bytes += read_whole(name).size();
      bytes += read_whole(name.substr(0, name.size() - suffix.size())).size();
    }
    benchmark::DoNotOptimize(bytes);
    peer_total += seconds_since(start);

    spawn_total += time_peer(state, "true", "true failed");

    start = Clock::now();
    auto found = scan_conflicts(corpus.resources.string());
    const double scan_time = seconds_since(start);
    if (!found || (*found)["total"] != kResources / kConflictEvery) state.SkipWithError("scan_conflicts failed");
    benchmark::DoNotOptimize(found);

    state.SetIterationTime(scan_time);
    scan_total += scan_time;
  }
  const double peer_net = peer_total - spawn_total;
  state.counters["scan_ms"] = ms_per_iteration(scan_total);
  state.counters["peer_ms"] = ms_per_iteration(peer_total);
  state.counters["spawn_ms"] = ms_per_iteration(spawn_total);
  state.counters["ratio"] = peer_total > 0 ? scan_total / peer_total : 0;
  state.counters["ratio_net"] = peer_net > 0 ? scan_total / peer_net : 0;
}
BENCHMARK(BM_ScanConflictsVsFindAndRead)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Goal: at most 1.5 times GNU diff's time.
void BM_ScanConflictsUnrelatedHexDigits200k(benchmark::State& state) {
  ScratchDir scratch{"kestravon_bench_"};
  if (scratch.path().empty()) {
    state.SkipWithError("no scratch folder");
    return;
  }
  const fs::path res = scratch.path() / "resources" / "res0";
  put(res / "fxmanifest.lua", "fx_version 'cerulean'\nversion '1.0.0'\n");
  put(res / "config.lua", hex_digit_lines(16, 200000));
  put(res / "config.lua.kestravon-new", hex_digit_lines(61, 200000));
  const std::string diff = "diff " + quoted(res / "config.lua") + " " + quoted(res / "config.lua.kestravon-new") +
                           " > /dev/null; [ $? -le 1 ]";
  double scan_total = 0;
  double peer_total = 0;
  for (auto _ : state) {
    peer_total += time_peer(state, diff, "diff failed");
    const auto start = Clock::now();
    auto found = scan_conflicts((scratch.path() / "resources").string());
    const double scan_time = seconds_since(start);
    if (!found || (*found)["total"] != 1) state.SkipWithError("scan_conflicts failed");
    benchmark::DoNotOptimize(found);
    state.SetIterationTime(scan_time);
    scan_total += scan_time;
  }
  state.counters["scan_ms"] = ms_per_iteration(scan_total);
  state.counters["gnu_diff_ms"] = ms_per_iteration(peer_total);
  state.counters["ratio"] = peer_total > 0 ? scan_total / peer_total : 0;
}
BENCHMARK(BM_ScanConflictsUnrelatedHexDigits200k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace kestravon::bench

BENCHMARK_MAIN();
