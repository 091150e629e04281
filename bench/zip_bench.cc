// analyze_zip and extract_zip on generated archives, each against its peer in
// the same run: `zipinfo ARCHIVE > /dev/null` and `unzip -o -q ARCHIVE -d EMPTY`.
// Corpora: 20,000 small members; three 200 MiB members; one 1 GiB member, whose
// extraction also runs in a child process to report its peak memory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "support/bench_support.h"
#include "zip_ops/analyze.h"
#include "zip_ops/extract.h"

namespace kestravon::bench {
namespace {

namespace fs = std::filesystem;

// A folder tree packed by Info-ZIP zip into update.zip; out/ is the extraction target.
struct Corpus {
  // root is initialised from scratch, which is declared first, so the folder exists before root is
  // read.
  ScratchDir scratch{"kestravon_bench_"};
  fs::path root = scratch.path();
  fs::path zip;
  fs::path out;

  // level goes to zip as its compression option, such as -6 or -1; fill writes the member files
  // under src/myres beside a manifest.
  Corpus(const std::function<void(const fs::path&)>& fill, const char* level) {
    zip = root / "update.zip";
    out = root / "out";
    const fs::path src = root / "src";
    put(src / "myres" / "fxmanifest.lua", "fx_version 'cerulean'\nversion '2.0.0'\n");
    fill(src / "myres");
    const std::string command = "cd " + quoted(src) + " && zip -q -r " + level + " " + quoted(zip) + " myres";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "zip failed\n");
    // Removing the source leaves only the archive and out/ under root.
    fs::remove_all(src);
  }
  void clear_out() const {
    std::error_code ec;
    // The error_code overloads keep a missing folder or a failed removal from throwing.
    fs::remove_all(out, ec);
    fs::create_directories(out, ec);
  }
};

// Counters are named after ours, such as analyze_ms or extract_ms, next to peer_ms; a ratio below
// 1 means ours was faster.
void report(benchmark::State& state, const char* ours, double ours_total, double peer_total) {
  state.counters[std::string(ours) + "_ms"] = ms_per_iteration(ours_total);
  state.counters["peer_ms"] = ms_per_iteration(peer_total);
  state.counters["ratio"] = peer_total > 0 ? ours_total / peer_total : 0;
}

void analyze_against_zipinfo(benchmark::State& state, const Corpus& corpus) {
  const std::string peer = "zipinfo " + quoted(corpus.zip) + " > /dev/null";
  // Running this once before the loop keeps the first timed iteration from paying for cold reads.
  if (std::system(peer.c_str()) != 0) state.SkipWithError("peer failed");  // warms the page cache
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    // The peer runs first in each iteration; its time, shell startup included, adds only to
    // theirs.
    theirs += time_peer(state, peer);
    const auto start = Clock::now();
    auto result = kestravon::analyze_zip(corpus.zip.string());
    const double t = seconds_since(start);
    if (!result || result->files.empty()) state.SkipWithError("analysis failed");
    benchmark::DoNotOptimize(result);
    // With UseManualTime, only the time of our call counts as the iteration's time.
    state.SetIterationTime(t);
    ours += t;
  }
  report(state, "analyze", ours, theirs);
}

void extract_against_unzip(benchmark::State& state, const Corpus& corpus) {
  const std::string peer = "unzip -o -q " + quoted(corpus.zip) + " -d " + quoted(corpus.out);
  // Both sides extract into an emptied out/, so neither overwrites files the other wrote.
  corpus.clear_out();
  if (std::system(peer.c_str()) != 0) state.SkipWithError("peer failed");
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    corpus.clear_out();
    theirs += time_peer(state, peer);
    corpus.clear_out();
    const auto start = Clock::now();
    auto result = kestravon::extract_zip(corpus.zip.string(), corpus.out);
    const double t = seconds_since(start);
    // An empty result also counts as failure; otherwise the error text is the reason given.
    if (!result || result->empty()) state.SkipWithError(result ? "nothing extracted" : result.error().c_str());
    state.SetIterationTime(t);
    ours += t;
  }
  corpus.clear_out();
  report(state, "extract", ours, theirs);
}

// Peak resident memory, in MiB, of a child that runs one extraction.
double child_peak_mib(const Corpus& corpus) {
  corpus.clear_out();
  // Runs this binary with --extract-once, which main handles before the benchmark library sees the
  // arguments.
  const double mib = child_peak_rss_mib("zip_bench", {"--extract-once", corpus.zip.c_str(), corpus.out.c_str()});
  corpus.clear_out();
  return mib;
}

void BM_Analyze20000SmallMembers(benchmark::State& state) {
  // -6 compresses the small files; the large corpora use -1.
  Corpus corpus(small_members, "-6");
  analyze_against_zipinfo(state, corpus);
}
BENCHMARK(BM_Analyze20000SmallMembers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_AnalyzeThree200MiBMembers(benchmark::State& state) {
  Corpus corpus(large_members, "-1");
  analyze_against_zipinfo(state, corpus);
}
BENCHMARK(BM_AnalyzeThree200MiBMembers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_Extract20000SmallMembers(benchmark::State& state) {
  Corpus corpus(small_members, "-6");
  extract_against_unzip(state, corpus);
}
BENCHMARK(BM_Extract20000SmallMembers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ExtractThree200MiBMembers(benchmark::State& state) {
  Corpus corpus(large_members, "-1");
  extract_against_unzip(state, corpus);
}
BENCHMARK(BM_ExtractThree200MiBMembers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExtractOne1GiBMember(benchmark::State& state) {
  Corpus corpus(huge_member, "-1");
  extract_against_unzip(state, corpus);
  state.counters["child_peak_rss_mib"] = child_peak_mib(corpus);
}
// One iteration, since each extraction writes 1 GiB.
BENCHMARK(BM_ExtractOne1GiBMember)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace kestravon::bench

int main(int argc, char** argv) {
  // Child mode for child_peak_mib: one extraction, success reported by the exit status, and no
  // benchmarks.
  if (argc == 4 && std::strcmp(argv[1], "--extract-once") == 0) {
    auto result = kestravon::extract_zip(argv[2], argv[3]);
    return result ? 0 : 1;
  }
  // Any other invocation parses benchmark flags and runs the registered benchmarks.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
