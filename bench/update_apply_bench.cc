// apply_update of a 5,000-file update against its peer in the same run:
// `cp -a` of the script folder (the backup) plus `unzip -o -q` of the archive
// over it. Reports both times per iteration and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "updater/update_apply.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFolders = 50;
constexpr int kFilesPerFolder = 100;  // 5,000 files

void put(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
}

// A scratch world: settings and temporary folder inside it, an installed
// script of 5,000 files, and an update archive of the same 5,000 files with
// new contents (a few edited configuration files among them).
struct Corpus {
  fs::path root;
  fs::path resources;
  fs::path script;
  fs::path archive;

  Corpus() {
    std::string pattern = (fs::temp_directory_path() / "kestravon_bench_XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    if (const char* tmp = std::getenv("TMPDIR")) old_tmpdir = tmp;
    ::setenv("APPDATA", (root / "appdata").c_str(), 1);
    ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
    fs::create_directories(root / "appdata");
    fs::create_directories(root / "tmp");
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
  ~Corpus() {
    std::error_code ec;
    fs::remove_all(root, ec);
    if (old_tmpdir.empty()) {
      ::unsetenv("TMPDIR");
    } else {
      ::setenv("TMPDIR", old_tmpdir.c_str(), 1);
    }
  }

  std::string old_tmpdir;
};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Each timed run starts from a fresh copy of the installed script, so neither
// side overwrites files whose blocks the other side's run left allocated (on a
// disk mounted with online discard, that alone costs seconds). The order of the
// two sides alternates. spawn_ms is the cost of starting a shell command here,
// which the peer pays twice; ratio_net leaves it out of the peer's time.
void BM_ApplyUpdateVsUnzipAndCp(benchmark::State& state) {
  Corpus corpus;
  kestravon::UpdateManifest manifest;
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

  auto time_peer = [&] {
    run(reset);
    const auto start = Clock::now();
    run(peer);
    return seconds_since(start);
  };
  auto time_apply = [&] {
    run(reset);
    const auto start = Clock::now();
    auto result = kestravon::apply_update_files((corpus.root / "server").string(), corpus.archive.string(), manifest);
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
      peer_total += time_peer();
      apply_time = time_apply();
    } else {
      apply_time = time_apply();
      peer_total += time_peer();
    }
    peer_first = !peer_first;
    const auto start = Clock::now();
    run("true");
    spawn_total += seconds_since(start);
    state.SetIterationTime(apply_time);
    apply_total += apply_time;
  }
  const double peer_net = peer_total - 2 * spawn_total;
  state.counters["apply_ms"] = benchmark::Counter(apply_total * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["peer_ms"] = benchmark::Counter(peer_total * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["spawn_ms"] = benchmark::Counter(spawn_total * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = peer_total > 0 ? apply_total / peer_total : 0;
  state.counters["ratio_net"] = peer_net > 0 ? apply_total / peer_net : 0;
}
BENCHMARK(BM_ApplyUpdateVsUnzipAndCp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
