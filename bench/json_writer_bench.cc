// The replies' compact JSON writer against nlohmann's own dump() of the same
// value, in MB/s of reply text: the 50,000-line configuration diff (1 % changed),
// the analysis of an archive of 20,000 members, and text full of escapes and
// accented letters. Each value is checked to come out byte for byte the same.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "conflicts/diff_groups.h"
#include "lib/compact_writer.h"
#include "lib/json_forms.h"

namespace kestravon::bench {
namespace {

std::string config_line(std::mt19937& rng, int i) {
  static const char* kKeys[] = {"Config.Locale", "Config.Price", "Config.Blip", "Config.Marker", "Config.Job"};
  return std::string(kKeys[rng() % 5]) + "[" + std::to_string(i) + "] = " + std::to_string(rng() % 100000) + "\n";
}

KeyedObject config_diff_value() {
  std::mt19937 rng(7);
  std::string a;
  std::string b;
  for (int i = 0; i < 50000; ++i) {
    const std::string line = (i % 10 == 9) ? "\n" : (i % 10 == 8 ? "}\n" : config_line(rng, i));
    a += line;
    const unsigned roll = rng() % 300;
    if (roll == 0) {
      b += config_line(rng, -i);
    } else if (roll == 1) {
      b += line + config_line(rng, -i);
    } else if (roll != 2) {
      b += line;
    }
  }
  return config_diff_reply("config.lua", a, b);
}

RecordJson analysis_value() {
  ZipAnalysis analysis;
  analysis.zip_path = "/srv/downloads/garage-2.4.1.zip";
  analysis.detected_script = "garage";
  analysis.root_folder = "garage";
  for (int i = 0; i < 20000; ++i) {
    const std::string path = "garage/" + std::string(i % 2 ? "client" : "server") + "/part" + std::to_string(i / 57) +
                             "/file" + std::to_string(i) + (i % 3 ? ".lua" : ".json");
    analysis.files.push_back(ZipFileEntry{.path = path, .size = 1000u + i, .category = FileCategory::Regular});
    analysis.regular_files.push_back(path);
  }
  analysis.total_files = analysis.files.size();
  return RecordJson(analysis);
}

KeyedObject escaped_value() {
  KeyedObject lines = KeyedObject::array();
  for (int i = 0; i < 50000; ++i) {
    lines.push_back("\tConfig.Label[" + std::to_string(i) + "] = \"V\xC3\xA9hicule \xE2\x82\xAC\" -- C:\\FX\r");
  }
  return KeyedObject{{"lines", lines}};
}

template <class Json>
void check_same(const Json& value, const char* name) {
  if (write_compact(value) != value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace)) {
    std::fprintf(stderr, "json_writer_bench: %s differs from dump()\n", name);
    std::exit(1);
  }
}

template <class Json>
void run_writer(benchmark::State& state, const Json& value) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = write_compact(value);
    bytes += text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

template <class Json>
void run_dump(benchmark::State& state, const Json& value) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
    bytes += text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

const KeyedObject& config_diff() {
  static const KeyedObject value = [] {
    KeyedObject v = config_diff_value();
    check_same(v, "the configuration diff");
    return v;
  }();
  return value;
}
const RecordJson& analysis() {
  static const RecordJson value = [] {
    RecordJson v = analysis_value();
    check_same(v, "the archive analysis");
    return v;
  }();
  return value;
}
const KeyedObject& escaped() {
  static const KeyedObject value = [] {
    KeyedObject v = escaped_value();
    check_same(v, "the escaped text");
    return v;
  }();
  return value;
}

void BM_ConfigDiffWriter(benchmark::State& state) { run_writer(state, config_diff()); }
void BM_ConfigDiffDump(benchmark::State& state) { run_dump(state, config_diff()); }
void BM_AnalysisWriter(benchmark::State& state) { run_writer(state, analysis()); }
void BM_AnalysisDump(benchmark::State& state) { run_dump(state, analysis()); }
void BM_EscapedWriter(benchmark::State& state) { run_writer(state, escaped()); }
void BM_EscapedDump(benchmark::State& state) { run_dump(state, escaped()); }
BENCHMARK(BM_ConfigDiffWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigDiffDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalysisWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalysisDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EscapedWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EscapedDump)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestravon::bench

BENCHMARK_MAIN();
