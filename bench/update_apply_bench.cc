// apply_update of a 5,000-file update against its peer in the same run:
// `cp -a` of the script folder (the backup) plus `unzip -o -q` of the archive
// over it. Reports both times per iteration and their ratio.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/bench_support.h"
#include "updater/update_apply.h"

namespace kestravon::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 50;
constexpr int kFilesPerFolder = 100;  // 5,000 files

// Setup steps only report a failure; the timed peer command marks the benchmark failed.
void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
}

// A scratch world: settings and temporary folder inside it, an installed
// script of 5,000 files, and an update archive of the same 5,000 files with
// new contents (a few edited configuration files among them).
struct Corpus {
  ScratchDir scratch{"kestravon_bench_"};
  fs::path root = scratch.path();
  fs::path resources;
  fs::path script;
  fs::path archive;

  Corpus() {
    if (root.empty()) return;
    if (const char* cache = std::getenv("XDG_CACHE_HOME")) old_cache = cache;
    ::setenv("APPDATA", (root / "appdata").c_str(), 1);
    // The work folders beside the server, as a cache folder on the same disk has them.
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    fs::create_directories(root / "appdata");
    resources = root / "server" / "resources";
    script = resources / "[bench]" / "myscript";
    const fs::path staged = root / "staged" / "myscript";
    const std::string body(1500, 'x');
    for (int d = 0; d < kFolders; ++d) {
      for (int f = 0; f < kFilesPerFolder; ++f) {
        const std::string rel = "part" + std::to_string(d) + "/file" + std::to_string(f) + ".lua";
        put(script / rel, "-- v1 " + rel + "\n" + body + "\n");
        put(staged / rel, "-- v2 " + rel + "\n" + body + "\n");
      }
      put(script / ("part" + std::to_string(d)) / "config.lua", "Config.x = 1 -- custom\n");
      put(staged / ("part" + std::to_string(d)) / "config.lua", "Config.x = 2\n");
    }
    put(script / "fxmanifest.lua", "version '1.0.0'\n");
    put(staged / "fxmanifest.lua", "version '1.1.0'\n");
    archive = root / "update.zip";
    run("cd " + quoted(root / "staged") + " && zip -q -r " + quoted(archive) + " myscript");
  }
  // Restores XDG_CACHE_HOME; the scratch member removes the folder afterwards.
  ~Corpus() {
    if (root.empty()) return;
    if (old_cache.empty()) {
      ::unsetenv("XDG_CACHE_HOME");
    } else {
      ::setenv("XDG_CACHE_HOME", old_cache.c_str(), 1);
    }
  }

  std::string old_cache;
};

// Each timed run starts from a fresh copy of the installed script, so neither
// side overwrites files whose blocks the other side's run left allocated (on a
// disk mounted with online discard, that alone costs seconds). The order of the
// two sides alternates. spawn_ms is the cost of starting a shell command here,
// which the peer pays twice; ratio_net leaves it out of the peer's time.
void BM_ApplyUpdateVsUnzipAndCp(benchmark::State& state) {
  Corpus corpus;
  if (corpus.root.empty()) {
    state.SkipWithError("no scratch folder");
    return;
  }
  UpdateManifest manifest;
  manifest.script_slug = "myscript";
  manifest.previous_version = "1.0.0";
  manifest.new_version = "1.1.0";
  const fs::path pristine = corpus.root / "pristine";
  run("cp -a " + quoted(corpus.script) + " " + quoted(pristine));
  const fs::path peer_backup = corpus.root / "peer_backup";
  const std::string reset = "rm -rf " + quoted(corpus.script) + " " + quoted(peer_backup) + " && cp -a " +
                            quoted(pristine) + " " + quoted(corpus.script);
  const std::string peer = "cp -a " + quoted(corpus.script) + " " + quoted(peer_backup) + " && unzip -o -q " +
                           quoted(corpus.archive) + " -d " + quoted(corpus.script.parent_path());

  auto time_cp_unzip = [&] {
    run(reset);
    return time_peer(state, peer, "cp -a or unzip failed");
  };
  auto time_apply = [&] {
    run(reset);
    const auto start = Clock::now();
    auto result = apply_update_files((corpus.root / "server").string(), corpus.archive.string(), manifest);
    const double elapsed = seconds_since(start);
    if (!result || result->failed != 0) state.SkipWithError("apply_update failed");
    benchmark::DoNotOptimize(result);
    return elapsed;
  };

  double apply_total = 0;
  double peer_total = 0;
  double spawn_total = 0;
  bool peer_first = true;
  for (auto _ : state) {
    double apply_time = 0;
    if (peer_first) {
      peer_total += time_cp_unzip();
      apply_time = time_apply();
    } else {
      apply_time = time_apply();
      peer_total += time_cp_unzip();
    }
    peer_first = !peer_first;
    spawn_total += time_peer(state, "true", "true failed");
    state.SetIterationTime(apply_time);
    apply_total += apply_time;
  }
  const double peer_net = peer_total - 2 * spawn_total;
  state.counters["apply_ms"] = ms_per_iteration(apply_total);
  state.counters["peer_ms"] = ms_per_iteration(peer_total);
  state.counters["spawn_ms"] = ms_per_iteration(spawn_total);
  state.counters["ratio"] = peer_total > 0 ? apply_total / peer_total : 0;
  state.counters["ratio_net"] = peer_net > 0 ? apply_total / peer_net : 0;
}
BENCHMARK(BM_ApplyUpdateVsUnzipAndCp)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace kestravon::bench

BENCHMARK_MAIN();
