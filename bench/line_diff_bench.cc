// The line diff behind read_config_diff against GNU diff on the same pair of
// files, in the same run: a 50,000-line configuration with 1 % of its lines
// changed, and two unrelated 20,000-line files, against `diff --minimal` (each
// side computes a minimal script); two unrelated 200,000-line files of single
// hex digits, where the minimal script is out of reach and both sides bound
// their search, against `diff` in its default mode. Reports both times per
// iteration, their ratio, both edit counts, and peak memory (this process's
// growth and GNU diff's maximum RSS).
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

void write_hex_digit_pair(const Pair& p) {
  std::ofstream(p.old_file, std::ios::binary) << hex_digit_lines(16, 200000);
  std::ofstream(p.new_file, std::ios::binary) << hex_digit_lines(61, 200000);
}

// The number printed by command, or -1.
long number_from(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  long number = -1;
  if (std::fscanf(pipe, "%ld", &number) != 1) number = -1;
  pclose(pipe);
  return number;
}

// gnu_diff is GNU diff with its options, the command line up to the two files.
void run_pair(benchmark::State& state, const Pair& p, const std::string& gnu_diff) {
  const std::string files = " " + quoted(p.old_file) + " " + quoted(p.new_file);
  const std::string gnu = gnu_diff + files + " > /dev/null";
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
  state.counters["gnu_edits"] = static_cast<double>(number_from(gnu_diff + files + " | grep -c '^[<>]'"));
  state.counters["ours_peak_growth_kib"] = static_cast<double>(self_peak_rss_kib() - rss_before);
  state.counters["gnu_peak_rss_kib"] =
      static_cast<double>(number_from("/usr/bin/time -f %M " + gnu_diff + files + " 2>&1 >/dev/null | tail -n 1"));
}

void BM_Config50kOnePercent(benchmark::State& state) {
  const Pair p("config");
  write_config_pair(p);
  run_pair(state, p, "diff --minimal");
}
BENCHMARK(BM_Config50kOnePercent)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_Unrelated20k(benchmark::State& state) {
  const Pair p("unrelated");
  write_unrelated_pair(p);
  run_pair(state, p, "diff --minimal");
}
BENCHMARK(BM_Unrelated20k)->Unit(benchmark::kMillisecond)->Iterations(10);

// Goal: at most 1.5 times GNU diff's time.
void BM_UnrelatedHexDigits200k(benchmark::State& state) {
  const Pair p("hex");
  write_hex_digit_pair(p);
  run_pair(state, p, "diff");
}
BENCHMARK(BM_UnrelatedHexDigits200k)->Unit(benchmark::kMillisecond)->Iterations(3);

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

// The same reply streamed straight into its text, as the command writes it.
void BM_ConfigReplyStreamed50k(benchmark::State& state) {
  const Pair p("streamed");
  write_config_pair(p);
  const std::string a = read_whole(p.old_file);
  const std::string b = read_whole(p.new_file);
  for (auto _ : state) {
    std::string reply;
    kestravon::append_config_diff_reply(reply, "config.lua", a, b);
    benchmark::DoNotOptimize(reply.data());
  }
}
BENCHMARK(BM_ConfigReplyStreamed50k)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace kestravon::bench

BENCHMARK_MAIN();
