/*
 * Generates benchmark inputs on disk and measures time and memory for the benchmarks. The writers
 * and corpus builders create folders as needed and write content fixed by their arguments, so each
 * run sees the same files. time_peer and seconds_since share one steady clock, and
 * child_peak_rss_mib re-runs this binary so a benchmark can measure one operation in its own
 * process.
 */
#include "support/bench_support.h"

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace kestravon::bench {

namespace fs = std::filesystem;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

benchmark::Counter ms_per_iteration(double total_seconds) {
  // kAvgIterations divides by the iteration count, so 2 s over 4 iterations shows as 500 ms.
  return benchmark::Counter(total_seconds * 1e3, benchmark::Counter::kAvgIterations);
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

void put(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

void put_large(const fs::path& path, std::uint64_t size, int seed) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  std::string block;
  // Builds one text block by appending numbered lines until it passes 1 MiB, then cuts it to
  // exactly 1 MiB.
  for (int line = 0; block.size() < (1 << 20); ++line)
    block += "entry " + std::to_string(line * 7919 + seed) + " value " + std::to_string(line ^ seed) + "\n";
  block.resize(1 << 20);
  for (std::uint64_t written = 0; written < size; written += block.size()) {
    // Before each piece, one byte at written % 1000 becomes a letter chosen by the piece index,
    // and earlier changes stay in the block; for the second piece, written is 1048576, so byte 576
    // becomes 'b'.
    block[written % 1000] = static_cast<char>('a' + (written >> 20) % 26);
    out.write(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), size - written)));
  }
}

std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void small_members(const fs::path& res) {
  // f runs from 1 to 19,999; since 50 and 7 share no factor, f % 50 and f % 7 reach all 350 folder
  // pairs.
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

namespace {

// A plain Lua source of about size bytes.
std::string lua_text(std::size_t size, int seed) {
  std::string text;
  for (int line = 0; text.size() < size; ++line) {
    text += "local value_" + std::to_string(line) + " = GetConvar('setting_" + std::to_string(seed) + "', '" +
            std::to_string(line * 31 + seed) + "') -- comment\n";
  }
  return text;
}

// Bytes that are not UTF-8, like an encrypted asset.
std::string binary_blob(std::size_t size, int seed) {
  std::string blob(size, '\0');
  // A seeded linear recurrence fills the blob, each byte being the state's top 8 bits, so the same
  // seed gives the same bytes.
  unsigned state = 2166136261u ^ static_cast<unsigned>(seed);
  for (char& c : blob) {
    state = state * 16777619u + 1u;
    c = static_cast<char>(state >> 24);
  }
  blob.replace(0, 4, "FXAP");
  return blob;
}

}  // namespace

void scan_corpus(const fs::path& resources) {
  for (int r = 0; r < kScanCorpusResources; ++r) {
    fs::path category = resources / ("[cat" + std::to_string(r % 20) + "]");
    // Every third resource (r % 3 == 0) sits one folder deeper, under [nested].
    if (r % 3 == 0) category /= "[nested]";
    const fs::path res = category / ("res" + std::to_string(r));
    int files = 0;
    put(res / "fxmanifest.lua", "fx_version 'cerulean'\ngame 'gta5'\nname 'Resource " + std::to_string(r) +
                                    "'\nversion '1." + std::to_string(r % 10) + ".0'\n");
    ++files;
    const char* folders[] = {"client", "server", "shared", "modules/core/lib"};
    for (int f = 0; f < 60; ++f) {
      const fs::path dir = res / folders[f % 4];
      const std::string name = "file" + std::to_string(f) + ".lua";
      // Files 0, 12, 24, 36 and 48 are binary blobs; the rest are Lua of 1,500 to 3,900 bytes, for
      // example 2,700 when f is 3.
      put(dir / name, f % 12 == 0 ? binary_blob(8192, r * 100 + f) : lua_text(1500 + (f % 7) * 400, r + f));
      ++files;
    }
    put(res / "config.lua", lua_text(3000, r));
    put(res / "sql" / "install.sql", "CREATE TABLE IF NOT EXISTS res" + std::to_string(r) + " (id INT);\n");
    put(res / "locales" / "en.json", "{\"hello\": \"world\"}\n");
    files += 3;
    for (int f = 0; files < kScanCorpusFilesPerResource; ++f, ++files) {
      const fs::path dir = res / (f % 2 ? "html/assets" : "stream");
      put(dir / ("asset" + std::to_string(f) + (f % 2 ? ".js" : ".ytd")), std::string(512 + f, 'x'));
    }
  }
}

double time_peer(benchmark::State& state, const std::string& command, const char* failure) {
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) state.SkipWithError(failure);
  return seconds_since(start);
}

long self_peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

double child_peak_rss_mib(const char* name, std::initializer_list<const char*> args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(name));
  for (const char* arg : args) argv.push_back(const_cast<char*>(arg));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // The Linux path of the running executable, so the child runs this same binary; _exit skips
    // the parent's atexit handlers if exec fails.
    execv("/proc/self/exe", argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 returns the child's own resource usage; a failed fork, a signal or a non-zero exit all
  // give -1.
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

}  // namespace kestravon::bench
