// compare_zip_with_server on generated archives, against its peer in the same
// run: `unzip -p ARCHIVE > /dev/null` plus reading the installed files with cat.
// cat maps and unmaps a buffer per file, which is slow on some virtual machines,
// so a second peer reads the installed files through tar instead.
// Corpora: 20,000 small members; three 200 MiB members; and one 1 GiB member,
// whose comparison also runs in a child process to report its peak memory.
// The installed copy equals the archive, the case that reads the most.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "support/bench_support.h"
#include "zip_ops/compare.h"

namespace kestravon::bench {
namespace {

namespace fs = std::filesystem;

// resources/myres holds the installed copy; update.zip holds the same files under myres/.
struct Corpus {
  ScratchDir scratch{"kestravon_bench_"};
  fs::path root = scratch.path();
  fs::path resources;
  fs::path zip;

  explicit Corpus(const std::function<void(const fs::path&)>& fill) {
    resources = root / "resources";
    zip = root / "update.zip";
    put(resources / "myres" / "fxmanifest.lua", "fx_version 'cerulean'\nversion '2.0.0'\n");
    fill(resources / "myres");
    const std::string command = "cd " + quoted(resources) + " && zip -q -r -1 " + quoted(zip) + " myres";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "zip failed\n");
  }
};

void run_against_peer(benchmark::State& state, const Corpus& corpus) {
  const std::string peer = "unzip -p " + quoted(corpus.zip) + " > /dev/null && find " + quoted(corpus.resources) +
                           " -type f -exec cat {} + > /dev/null";
  const std::string tar_peer = "unzip -p " + quoted(corpus.zip) + " > /dev/null && tar -C " + quoted(corpus.resources) +
                               " -cf - myres | wc -c > /dev/null";
  if (std::system(peer.c_str()) != 0) state.SkipWithError("peer failed");  // warms the page cache
  double compare_total = 0;
  double peer_total = 0;
  double tar_total = 0;
  for (auto _ : state) {
    peer_total += time_peer(state, peer);
    tar_total += time_peer(state, tar_peer, "tar peer failed");

    const auto start = Clock::now();
    auto result = kestravon::compare_zip_with_server(corpus.zip.string(), corpus.resources.string());
    const double compare_time = seconds_since(start);
    if (!result || !result->modified.empty() || result->unchanged.empty()) state.SkipWithError("compare failed");
    benchmark::DoNotOptimize(result);
    state.SetIterationTime(compare_time);
    compare_total += compare_time;
  }
  state.counters["compare_ms"] = ms_per_iteration(compare_total);
  state.counters["peer_ms"] = ms_per_iteration(peer_total);
  state.counters["tar_peer_ms"] = ms_per_iteration(tar_total);
  state.counters["ratio"] = peer_total > 0 ? compare_total / peer_total : 0;
  state.counters["ratio_tar"] = tar_total > 0 ? compare_total / tar_total : 0;
}

// Peak resident memory, in MiB, of a child that runs one comparison.
double child_peak_mib(const Corpus& corpus) {
  return child_peak_rss_mib("compare_bench", {"--compare-once", corpus.zip.c_str(), corpus.resources.c_str()});
}

void BM_Compare20000SmallMembers(benchmark::State& state) {
  Corpus corpus(small_members);
  run_against_peer(state, corpus);
}
BENCHMARK(BM_Compare20000SmallMembers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CompareThree200MiBMembers(benchmark::State& state) {
  Corpus corpus(large_members);
  run_against_peer(state, corpus);
}
BENCHMARK(BM_CompareThree200MiBMembers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CompareOne1GiBMember(benchmark::State& state) {
  Corpus corpus(huge_member);
  run_against_peer(state, corpus);
  state.counters["child_peak_rss_mib"] = child_peak_mib(corpus);
}
BENCHMARK(BM_CompareOne1GiBMember)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace kestravon::bench

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--compare-once") == 0) {
    auto result = kestravon::compare_zip_with_server(argv[2], argv[3]);
    return result && result->modified.empty() ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
