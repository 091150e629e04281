// The replies' compact JSON writer against nlohmann's own dump() of the same
// value, in MB/s of reply text: the 50,000-line configuration diff (1 % changed),
// the analysis of an archive of 20,000 members, and text full of escapes and
// accented letters. Each value is checked to come out byte for byte the same.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "conflicts/diff_groups.h"
#include "lib/compact_writer.h"
#include "lib/json_forms.h"
#include "support/config_pair.h"

namespace kestravon::bench {
namespace {

KeyedObject config_diff_value() {
  const ConfigTexts texts = config_texts_50k();
  return config_diff_reply("config.lua", texts.local, texts.zip);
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

// Reply text per second of write, over the whole value each time.
template <class Json, class Write>
void run(benchmark::State& state, const Json& value, Write write) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = write(value);
    bytes += text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

const auto writer = [](const auto& value) { return write_compact(value); };
const auto dump = [](const auto& value) {
  return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
};

// The value Make builds, made once and checked before the first run.
template <auto Make>
const auto& checked(const char* name) {
  static const auto value = [name] {
    auto v = Make();
    check_same(v, name);
    return v;
  }();
  return value;
}
const auto& config_diff() { return checked<config_diff_value>("the configuration diff"); }
const auto& analysis() { return checked<analysis_value>("the archive analysis"); }
const auto& escaped() { return checked<escaped_value>("the escaped text"); }

void BM_ConfigDiffWriter(benchmark::State& state) { run(state, config_diff(), writer); }
void BM_ConfigDiffDump(benchmark::State& state) { run(state, config_diff(), dump); }
void BM_AnalysisWriter(benchmark::State& state) { run(state, analysis(), writer); }
void BM_AnalysisDump(benchmark::State& state) { run(state, analysis(), dump); }
void BM_EscapedWriter(benchmark::State& state) { run(state, escaped(), writer); }
void BM_EscapedDump(benchmark::State& state) { run(state, escaped(), dump); }
BENCHMARK(BM_ConfigDiffWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigDiffDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalysisWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalysisDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EscapedWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EscapedDump)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestravon::bench

BENCHMARK_MAIN();
