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

constexpr int kResources = 1000;
constexpr int kFilesPerResource = 100;

// A plain Lua source of about size bytes.
std::string lua_text(std::size_t size, int seed) {
  std::string text;
  for (int line = 0; text.size() < size; ++line) {
    text += "local value_" + std::to_string(line) + " = GetConvar('setting_" + std::to_string(seed) + "', '" +
            std::to_string(line * 31 + seed) + "') -- comment\n";
  }
  return text;
}

// Bytes that are not UTF-8, like an encrypted asset.
std::string binary_blob(std::size_t size, int seed) {
  std::string blob(size, '\0');
  unsigned state = 2166136261u ^ static_cast<unsigned>(seed);
  for (char& c : blob) {
    state = state * 16777619u + 1u;
    c = static_cast<char>(state >> 24);
  }
  blob.replace(0, 4, "FXAP");
  return blob;
}

// 1,000 resources in 20 category folders (some nested), each with a manifest and
// 99 more files: 60 Lua files (5 of them encrypted) in client, server, shared
// and a deeper folder, a configuration, an SQL file, locales, web files and streamed assets.
struct Corpus {
  ScratchDir scratch{"kestravon_bench_"};
  fs::path root = scratch.path();
  fs::path resources;

  Corpus() {
    resources = root / "resources";
    for (int r = 0; r < kResources; ++r) {
      fs::path category = resources / ("[cat" + std::to_string(r % 20) + "]");
      if (r % 3 == 0) category /= "[nested]";
      const fs::path res = category / ("res" + std::to_string(r));
      int files = 0;
      put(res / "fxmanifest.lua", "fx_version 'cerulean'\ngame 'gta5'\nname 'Resource " + std::to_string(r) +
                                      "'\nversion '1." + std::to_string(r % 10) + ".0'\n");
      ++files;
      const char* folders[] = {"client", "server", "shared", "modules/core/lib"};
      for (int f = 0; f < 60; ++f) {
        const fs::path dir = res / folders[f % 4];
        const std::string name = "file" + std::to_string(f) + ".lua";
        put(dir / name, f % 12 == 0 ? binary_blob(8192, r * 100 + f) : lua_text(1500 + (f % 7) * 400, r + f));
        ++files;
      }
      put(res / "config.lua", lua_text(3000, r));
      put(res / "sql" / "install.sql", "CREATE TABLE IF NOT EXISTS res" + std::to_string(r) + " (id INT);\n");
      put(res / "locales" / "en.json", "{\"hello\": \"world\"}\n");
      files += 3;
      for (int f = 0; files < kFilesPerResource; ++f, ++files) {
        const fs::path dir = res / (f % 2 ? "html/assets" : "stream");
        put(dir / ("asset" + std::to_string(f) + (f % 2 ? ".js" : ".ytd")), std::string(512 + f, 'x'));
      }
    }
  }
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
    if (!result || result->scripts.size() != kResources) state.SkipWithError("scan failed");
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
