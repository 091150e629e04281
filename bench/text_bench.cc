// Throughput of the text helpers on the inputs they meet: whole Lua files
// checked for UTF-8 (mostly ASCII, some accented text), and path lower-casing.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/text/lower_case.h"
#include "platform/text/utf8.h"

namespace {

// Repeats Lua table lines until out reaches size, overshooting by at most one line; when accented,
// every fourth line carries a multi-byte label.
std::string lua_text(std::size_t size, bool accented) {
  std::string out;
  for (int line = 0; out.size() < size; ++line) {
    out += "Config.Item" + std::to_string(line) + " = { label = '";
    out += accented && line % 4 == 0 ? "V\xC3\xA9hicule \xE2\x82\xAC" : "Vehicle";
    out += "', price = " + std::to_string(line * 13) + " }\n";
  }
  // Cutting to size can split a multi-byte sequence, which the loop below removes byte by byte.
  out.resize(size);
  while (!kestravon::is_valid_utf8(out)) out.pop_back();  // no character cut at the end
  return out;
}

void BM_Utf8CheckAscii(benchmark::State& state) {
  // 16 << 20 is 16 MiB of text, built once outside the timed loop.
  const std::string text = lua_text(16 << 20, false);
  for (auto _ : state) benchmark::DoNotOptimize(kestravon::is_valid_utf8(text));
  // Bytes processed over all iterations gives the reported throughput in bytes per second.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf8CheckAscii);

void BM_Utf8CheckAccented(benchmark::State& state) {
  const std::string text = lua_text(16 << 20, true);
  for (auto _ : state) benchmark::DoNotOptimize(kestravon::is_valid_utf8(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf8CheckAccented);

void BM_LowerCasePaths(benchmark::State& state) {
  // Arg(0) and Arg(1) below select the plain path and the one with multi-byte characters.
  const bool accented = state.range(0) != 0;
  const std::string path = accented ? "[ESX]/Garage/Fran\xC3\x87\x41IS/Config.LUA" : "[ESX]/Garage/Client/Config.LUA";
  for (auto _ : state) benchmark::DoNotOptimize(kestravon::to_lower_full(path));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LowerCasePaths)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
