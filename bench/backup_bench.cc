// create_backup of a script folder of 20,000 files against `cp -a` of the same
// folder in the same run. The settings point into a scratch folder; each copy
// is removed outside the timed part. Reports both times per iteration, their
// ratio and the bytes copied.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "backups/backup_store.h"
#include "lib/settings.h"
#include "support/bench_support.h"

namespace kestravon::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 200;
constexpr int kFilesPerFolder = 100;

struct Corpus {
  ScratchDir scratch{"kestravon_backup_bench_"};
  fs::path root = scratch.path();
  fs::path script;

  Corpus() {
    script = root / "resources" / "bench_script";
    setenv("APPDATA", (root / "appdata").c_str(), 1);
    fs::create_directories(root / "appdata");
    kestravon::AppConfig cfg;
    cfg.max_backups = 1000;
    (void)kestravon::write_config(cfg);
    for (int d = 0; d < kFolders; ++d) {
      const fs::path folder = script / ("folder" + std::to_string(d / 20)) / ("sub" + std::to_string(d));
      fs::create_directories(folder);
      for (int f = 0; f < kFilesPerFolder; ++f) {
        // 200 bytes to 4 KiB, like the scripts and configs of a resource.
        const std::size_t size = 200 + static_cast<std::size_t>((d * kFilesPerFolder + f) * 37 % 3900);
        std::ofstream(folder / ("file" + std::to_string(f) + ".lua"), std::ios::binary) << std::string(size, 'x');
      }
    }
  }
};

void BM_CreateBackupVsCpA(benchmark::State& state) {
  const Corpus corpus;
  const fs::path cp_target = corpus.root / "cp_copy";
  const std::string cp = "cp -a " + quoted(corpus.script) + " " + quoted(cp_target);
  double ours_s = 0;
  double cp_s = 0;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto made = kestravon::backup_script_folder(corpus.script.string(), "bench_script", "bench");
    const double ours_time = seconds_since(start);
    if (!made) {
      state.SkipWithError(made.error().c_str());
      break;
    }
    bytes = made->size_bytes;
    ours_s += ours_time;
    cp_s += time_peer(state, cp, "cp -a failed");

    state.PauseTiming();
    (void)kestravon::delete_backup(made->id);
    std::error_code ec;
    fs::remove_all(cp_target, ec);
    state.ResumeTiming();
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours_s / n * 1e3;
  state.counters["cp_a_ms"] = cp_s / n * 1e3;
  state.counters["ratio"] = ours_s / cp_s;
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CreateBackupVsCpA)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace kestravon::bench

BENCHMARK_MAIN();
