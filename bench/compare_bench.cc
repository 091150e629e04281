// compare_zip_with_server on generated archives, against its peer in the same
// run: `unzip -p ARCHIVE > /dev/null` plus reading the installed files with cat.
// cat maps and unmaps a buffer per file, which is slow on some virtual machines,
// so a second peer reads the installed files through tar instead.
// Corpora: 20,000 small members; three 200 MiB members; and one 1 GiB member,
// whose comparison also runs in a child process to report its peak memory.
// The installed copy equals the archive, the case that reads the most.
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

#include "zip_ops/compare.h"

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
  for (int line = 0; block.size() < (1 << 20); ++line) {
    block += "entry " + std::to_string(line * 7919 + seed) + " value " + std::to_string(line ^ seed) + "\n";
  }
  block.resize(1 << 20);
  for (std::uint64_t written = 0; written < size; written += block.size()) {
    block[written % 1000] = static_cast<char>('a' + (written >> 20) % 26);  // no two blocks alike
    out.write(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), size - written)));
  }
}

// resources/myres holds the installed copy; update.zip holds the same files under myres/.
struct Corpus {
  fs::path root;
  fs::path resources;
  fs::path zip;

  explicit Corpus(const std::function<void(const fs::path&)>& fill) {
    std::string pattern = (fs::temp_directory_path() / "kestravon_bench_XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    resources = root / "resources";
    zip = root / "update.zip";
    put(resources / "myres" / "fxmanifest.lua", "fx_version 'cerulean'\nversion '2.0.0'\n");
    fill(resources / "myres");
    const std::string command = "cd " + quoted(resources) + " && zip -q -r -1 " + quoted(zip) + " myres";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "zip failed\n");
  }
  ~Corpus() {
    std::error_code ec;
    fs::remove_all(root, ec);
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
    auto start = Clock::now();
    if (std::system(peer.c_str()) != 0) state.SkipWithError("peer failed");
    peer_total += seconds_since(start);
    start = Clock::now();
    if (std::system(tar_peer.c_str()) != 0) state.SkipWithError("tar peer failed");
    tar_total += seconds_since(start);

    start = Clock::now();
    auto result = kestravon::compare_zip_with_server(corpus.zip.string(), corpus.resources.string());
    const double compare_time = seconds_since(start);
    if (!result || !result->modified.empty() || result->unchanged.empty()) state.SkipWithError("compare failed");
    benchmark::DoNotOptimize(result);
    state.SetIterationTime(compare_time);
    compare_total += compare_time;
  }
  state.counters["compare_ms"] = benchmark::Counter(compare_total * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["peer_ms"] = benchmark::Counter(peer_total * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["tar_peer_ms"] = benchmark::Counter(tar_total * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = peer_total > 0 ? compare_total / peer_total : 0;
  state.counters["ratio_tar"] = tar_total > 0 ? compare_total / tar_total : 0;
}

// Peak resident memory, in MiB, of a child that runs one comparison.
double child_peak_mib(const Corpus& corpus) {
  pid_t pid = fork();
  if (pid == 0) {
    execl("/proc/self/exe", "compare_bench", "--compare-once", corpus.zip.c_str(), corpus.resources.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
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
