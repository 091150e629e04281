// Downloads a large archive body from a loopback server with
// download_update_zip and with `curl -o`, and reports time, throughput, the
// ratio of the two and the process's peak memory.
//
// Usage: download_bench [size in MiB, default 1024] [rounds, default 3]
// The body is saved under a temporary folder, removed afterwards.
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/bench_support.h"
#include "zip_ops/download.h"

namespace kestravon::bench {
namespace {

namespace stdfs = std::filesystem;

// The whole body repeats this one 1 MiB chunk, so memory stays flat whatever size is asked for.
constexpr std::size_t kChunk = 1 << 20;

double peak_rss_mib() { return static_cast<double>(self_peak_rss_kib()) / 1024.0; }

int run(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  // MiB to bytes: the default 1024 gives 1,073,741,824 bytes.
  const std::size_t total = mib << 20;

  std::error_code ec;
  const ScratchDir scratch("kestravon_download_bench_");
  if (scratch.path().empty()) {
    std::perror("mkdtemp");
    return 1;
  }
  // The next line points XDG_CONFIG_HOME into the scratch folder, so any configuration read or
  // written during the run stays there.
  const stdfs::path& work = scratch.path();
  ::setenv("XDG_CONFIG_HOME", work.c_str(), 1);

  // The body is generated chunk by chunk, so the server holds 1 MiB of it.
  std::string chunk(kChunk, '\0');
  // A byte pattern that repeats every 251 bytes.
  for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>((i * 131) % 251);
  httplib::Server server;
  server.Get("/api/scripts/big/download", [&](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Script-Version", "1.0.0");
    res.set_content_provider(total, "application/zip", [&](size_t offset, size_t length, httplib::DataSink& sink) {
      // Where the offset falls in the chunk. For example, offset 1.5 MiB gives at = 512 KiB, so
      // one write is at most 512 KiB before it wraps back to the chunk's start.
      const std::size_t at = offset % kChunk;
      return sink.write(chunk.data() + at, std::min({length, kChunk - at, total - offset}));
    });
  });
  // Binds a free loopback port first, so the port is known before the serving thread starts.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string origin = "http://127.0.0.1:" + std::to_string(port);
  // The baseline already holds the chunk and the running server.
  const double rss_before = peak_rss_mib();

  std::vector<double> ours;
  std::vector<double> theirs;
  int status = 0;
  // Stops after the first failed round, so the server is still stopped and joined below.
  for (int round = 0; round < rounds && status == 0; ++round) {
    auto start = Clock::now();
    // The server answers only /api/scripts/big/download, so the size checks pass only if the
    // request reaches that path.
    const auto got = kestravon::download_update_zip(origin + "/api", "big", std::nullopt);
    ours.push_back(seconds_since(start));
    // Checks both the reported size and the file on disk. With ec, file_size reports an error
    // instead of throwing.
    if (!got || got->size_bytes != total || stdfs::file_size(got->zip_path, ec) != total) {
      std::fprintf(stderr, "download_update_zip failed: %s\n", got ? "wrong size" : got.error().c_str());
      status = 1;
      break;
    }
    // Each copy is removed right away, so at most one body sits on disk.
    stdfs::remove(got->zip_path, ec);

    const stdfs::path curl_out = work / "curl.zip";
    // --fail makes an HTTP error status give a non-zero exit code.
    const std::string command = "curl -sS --fail -o " + quoted(curl_out) + " '" + origin + "/api/scripts/big/download'";
    start = Clock::now();
    const int rc = std::system(command.c_str());
    theirs.push_back(seconds_since(start));
    if (rc != 0 || stdfs::file_size(curl_out, ec) != total) {
      std::fprintf(stderr, "curl -o failed\n");
      status = 1;
    }
    stdfs::remove(curl_out, ec);
  }

  server.stop();
  // stop() comes first because listen_after_bind returns only after it.
  serving.join();
  if (status != 0) return status;

  // Takes the fastest round of each side, not the mean.
  const double best_ours = *std::min_element(ours.begin(), ours.end());
  const double best_theirs = *std::min_element(theirs.begin(), theirs.end());
  const double size_mib = static_cast<double>(total) / (1 << 20);
  std::printf("body: %zu MiB, best of %d rounds\n", mib, rounds);
  std::printf("download_update_zip: %.3f s  %.0f MiB/s\n", best_ours, size_mib / best_ours);
  std::printf("curl -o:             %.3f s  %.0f MiB/s\n", best_theirs, size_mib / best_theirs);
  std::printf("time ratio (ours / curl): %.2f\n", best_ours / best_theirs);
  std::printf("peak RSS of this process (server included): %.1f MiB, %.1f MiB before the first download\n",
              peak_rss_mib(), rss_before);
  return 0;
}

}  // namespace
}  // namespace kestravon::bench

int main(int argc, char** argv) { return kestravon::bench::run(argc, argv); }
