// Helpers the benchmarks share: scratch folders, generated files and corpora,
// timing a peer command in the same run, and peak memory of this process or of
// a child. Benchmarks only; nothing here is part of the program.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "support/scratch_dir.h"

namespace kestravon::bench {

using Clock = std::chrono::steady_clock;

// Wall time since start, in seconds.
[[nodiscard]] double seconds_since(Clock::time_point start);

// A counter that shows total_seconds as milliseconds per iteration.
[[nodiscard]] benchmark::Counter ms_per_iteration(double total_seconds);

// p in single quotes for the shell; p must not hold a "'".
[[nodiscard]] std::string quoted(const std::filesystem::path& p);

// The tests' temporary folder: "<prefix>XXXXXX", removed with everything in it.
using test::ScratchDir;

// Writes content to path, creating its folders first.
void put(const std::filesystem::path& path, std::string_view content);

// Writes a text-like file of size bytes in 1 MiB pieces, so no copy of it has
// to fit in memory; seed varies the text, and no two pieces are alike.
void put_large(const std::filesystem::path& path, std::uint64_t size, int seed);

// The whole content of path (empty when it cannot be read).
[[nodiscard]] std::string read_whole(const std::filesystem::path& path);

// Archive corpora, written under one resource folder res:
// 19,999 small Lua and JSON files in 350 folders;
void small_members(const std::filesystem::path& res);
// three files of 200 MiB under stream/;
void large_members(const std::filesystem::path& res);
// one file of 1 GiB under stream/.
void huge_member(const std::filesystem::path& res);

// The scan corpus, written into the folder resources: 1,000 resources in 20
// category folders (some nested), each with a manifest and 99 more files: 60 Lua
// files (5 of them encrypted) in client, server, shared and a deeper folder, a
// configuration, an SQL file, locales, web files and streamed assets.
inline constexpr int kScanCorpusResources = 1000;
inline constexpr int kScanCorpusFilesPerResource = 100;
void scan_corpus(const std::filesystem::path& resources);

// Runs command through the shell and answers its wall time in seconds. A
// non-zero exit marks the benchmark failed with failure.
double time_peer(benchmark::State& state, const std::string& command, const char* failure = "peer failed");

// Peak resident memory of this process so far, in KiB.
[[nodiscard]] long self_peak_rss_kib();

// Runs this program again as a child with args (argv[0] is name) and answers
// the child's peak resident memory in MiB, or -1 when it could not run or did
// not exit with 0.
[[nodiscard]] double child_peak_rss_mib(const char* name, std::initializer_list<const char*> args);

}  // namespace kestravon::bench
