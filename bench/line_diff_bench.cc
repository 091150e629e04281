// The line diff behind read_config_diff against GNU `diff --minimal` on the
// same pair of files, in the same run: a 50,000-line configuration with 1 % of
// its lines changed, and two unrelated 20,000-line files. Each side reads both
// files and computes a minimal script. Reports both times per iteration, their
// ratio, and peak memory (this process's growth and GNU diff's maximum RSS).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "conflicts/diff_groups.h"
#include "conflicts/line_diff.h"
#include "support/bench_support.h"
#include "support/config_pair.h"

namespace kestravon::bench {
namespace {

namespace fs = std::filesystem;

struct Pair {
  ScratchDir scratch{"kestravon_diff_bench_"};
  fs::path old_file;
  fs::path new_file;

  explicit Pair(const std::string& name)
      : old_file(scratch.path() / (name + ".old")), new_file(scratch.path() / (name + ".new")) {}
};

// The shared 50,000-line configuration and its copy with 1 % changed.
void write_config_pair(const Pair& p) {
  const ConfigTexts texts = config_texts_50k();
  std::ofstream(p.old_file, std::ios::binary) << texts.local;
  std::ofstream(p.new_file, std::ios::binary) << texts.zip;
}

void write_unrelated_pair(const Pair& p) {
  std::mt19937 rng(11);
  std::string a;
  std::string b;
  for (int i = 0; i < 20000; ++i) {
    a += (i % 12 == 0) ? "\n" : config_line(rng, i);
    b += (i % 12 == 0) ? "\n" : "local value_" + std::to_string(rng()) + " = true\n";
  }
  std::ofstream(p.old_file, std::ios::binary) << a;
  std::ofstream(p.new_file, std::ios::binary) << b;
}

// GNU diff's maximum resident set, in KiB, from one run under /usr/bin/time.
long gnu_peak_rss_kib(const Pair& p) {
  const std::string command = "/usr/bin/time -f %M diff --minimal " + quoted(p.old_file) + " " + quoted(p.new_file) +
                              " 2>&1 >/dev/null | tail -n 1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  long kib = -1;
  if (std::fscanf(pipe, "%ld", &kib) != 1) kib = -1;
  pclose(pipe);
  return kib;
}

void run_pair(benchmark::State& state, const Pair& p) {
  const std::string gnu = "diff --minimal " + quoted(p.old_file) + " " + quoted(p.new_file) + " > /dev/null";
  const long rss_before = self_peak_rss_kib();
  double ours_s = 0;
  double gnu_s = 0;
  std::size_t edits = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    const std::string a = read_whole(p.old_file);
    const std::string b = read_whole(p.new_file);
    const auto script = kestravon::diff_lines(a, b);
    benchmark::DoNotOptimize(script.data());
    edits = 0;
    for (const auto& c : script) edits += c.tag != kestravon::ChangeTag::Equal;
    auto t1 = Clock::now();
    if (std::system(gnu.c_str()) == -1) state.SkipWithError("diff did not run");
    auto t2 = Clock::now();
    ours_s += std::chrono::duration<double>(t1 - t0).count();
    gnu_s += std::chrono::duration<double>(t2 - t1).count();
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours_s / n * 1e3;
  state.counters["gnu_diff_ms"] = gnu_s / n * 1e3;
  state.counters["ratio"] = ours_s / gnu_s;
  state.counters["edits"] = static_cast<double>(edits);
  state.counters["ours_peak_growth_kib"] = static_cast<double>(self_peak_rss_kib() - rss_before);
  state.counters["gnu_peak_rss_kib"] = static_cast<double>(gnu_peak_rss_kib(p));
}

void BM_Config50kOnePercent(benchmark::State& state) {
  const Pair p("config");
  write_config_pair(p);
  run_pair(state, p);
}
BENCHMARK(BM_Config50kOnePercent)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_Unrelated20k(benchmark::State& state) {
  const Pair p("unrelated");
  write_unrelated_pair(p);
  run_pair(state, p);
}
BENCHMARK(BM_Unrelated20k)->Unit(benchmark::kMillisecond)->Iterations(10);

// The whole reply of read_config_diff without the archive: grouping and JSON.
void BM_ConfigReply50k(benchmark::State& state) {
  const Pair p("reply");
  write_config_pair(p);
  const std::string a = read_whole(p.old_file);
  const std::string b = read_whole(p.new_file);
  for (auto _ : state) {
    auto reply = kestravon::config_diff_reply("config.lua", a, b);
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_ConfigReply50k)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace kestravon::bench

BENCHMARK_MAIN();
