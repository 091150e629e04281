// analyze_zip and extract_zip on generated archives, each against its peer in
// the same run: `zipinfo ARCHIVE > /dev/null` and `unzip -o -q ARCHIVE -d EMPTY`.
// Corpora: 20,000 small members; three 200 MiB members; one 1 GiB member, whose
// extraction also runs in a child process to report its peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "zip_ops/analyze.h"
#include "zip_ops/extract.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

void put(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// A text-like file of size bytes, written in pieces so no copy has to fit in memory.
void put_large(const fs::path& path, std::uint64_t size, int seed) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  std::string block;
  for (int line = 0; block.size() < (1 << 20); ++line)
    block += "entry " + std::to_string(line * 7919 + seed) + " value " + std::to_string(line ^ seed) + "\n";
  block.resize(1 << 20);
  for (std::uint64_t written = 0; written < size; written += block.size()) {
    block[written % 1000] = static_cast<char>('a' + (written >> 20) % 26);  // no two blocks alike
    out.write(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), size - written)));
  }
}

// A folder tree packed by Info-ZIP zip into update.zip; out/ is the extraction target.
struct Corpus {
  fs::path root;
  fs::path zip;
  fs::path out;

  Corpus(const std::function<void(const fs::path&)>& fill, const char* level) {
    std::string pattern = (fs::temp_directory_path() / "kestravon_bench_XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    zip = root / "update.zip";
    out = root / "out";
    const fs::path src = root / "src";
    put(src / "myres" / "fxmanifest.lua", "fx_version 'cerulean'\nversion '2.0.0'\n");
    fill(src / "myres");
    const std::string command = "cd " + quoted(src) + " && zip -q -r " + level + " " + quoted(zip) + " myres";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "zip failed\n");
    fs::remove_all(src);
  }
  ~Corpus() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void clear_out() const {
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::create_directories(out, ec);
  }
};

void small_members(const fs::path& res) {
  for (int f = 1; f < 20000; ++f) {
    const fs::path dir = res / ("dir" + std::to_string(f % 50)) / ("sub" + std::to_string(f % 7));
    std::string text;
    for (int line = 0; line < 6 + f % 40; ++line)
      text += "print('file " + std::to_string(f) + " line " + std::to_string(line) + "')\n";
    put(dir / ("file" + std::to_string(f) + (f % 5 ? ".lua" : ".json")), text);
  }
}

void large_members(const fs::path& res) {
  for (int f = 0; f < 3; ++f) put_large(res / "stream" / ("big" + std::to_string(f) + ".ytd"), 200ull << 20, f);
}

void huge_member(const fs::path& res) { put_large(res / "stream" / "huge.ytd", 1ull << 30, 7); }

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void report(benchmark::State& state, const char* ours, double ours_total, double peer_total) {
  state.counters[std::string(ours) + "_ms"] = benchmark::Counter(ours_total * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["peer_ms"] = benchmark::Counter(peer_total * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = peer_total > 0 ? ours_total / peer_total : 0;
}

void analyze_against_zipinfo(benchmark::State& state, const Corpus& corpus) {
  const std::string peer = "zipinfo " + quoted(corpus.zip) + " > /dev/null";
  if (std::system(peer.c_str()) != 0) state.SkipWithError("peer failed");  // warms the page cache
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    if (std::system(peer.c_str()) != 0) state.SkipWithError("peer failed");
    theirs += seconds_since(start);
    start = Clock::now();
    auto result = kestravon::analyze_zip(corpus.zip.string());
    const double t = seconds_since(start);
    if (!result || result->files.empty()) state.SkipWithError("analysis failed");
    benchmark::DoNotOptimize(result);
    state.SetIterationTime(t);
    ours += t;
  }
  report(state, "analyze", ours, theirs);
}

void extract_against_unzip(benchmark::State& state, const Corpus& corpus) {
  const std::string peer = "unzip -o -q " + quoted(corpus.zip) + " -d " + quoted(corpus.out);
  corpus.clear_out();
  if (std::system(peer.c_str()) != 0) state.SkipWithError("peer failed");
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    corpus.clear_out();
    auto start = Clock::now();
    if (std::system(peer.c_str()) != 0) state.SkipWithError("peer failed");
    theirs += seconds_since(start);
    corpus.clear_out();
    start = Clock::now();
    auto result = kestravon::extract_zip(corpus.zip.string(), corpus.out);
    const double t = seconds_since(start);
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
  pid_t pid = fork();
  if (pid == 0) {
    execl("/proc/self/exe", "zip_bench", "--extract-once", corpus.zip.c_str(), corpus.out.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  const bool ok = pid > 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  corpus.clear_out();
  return ok ? static_cast<double>(usage.ru_maxrss) / 1024.0 : -1;  // ru_maxrss is in KiB
}

void BM_Analyze20000SmallMembers(benchmark::State& state) {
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
BENCHMARK(BM_ExtractOne1GiBMember)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--extract-once") == 0) {
    auto result = kestravon::extract_zip(argv[2], argv[3]);
    return result ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
