// kestravon-service: the stand-in for the program's web service, on loopback.
//   kestravon-service [--data DIR] [--port N] [--allow-origin ORIGIN]... [--quiet] | --help
// Port 0 picks a free port. The first line on stdout names the address; then
// one line per request ("GET /api/scripts 200") unless --quiet.
#include <httplib.h>
#include <pthread.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "connection_limits.h"
#include "routes.h"

#ifndef KESTRAVON_SERVICE_SAMPLE_DIR
// The sample data folder used when --data is not given; the build may define another path.
#define KESTRAVON_SERVICE_SAMPLE_DIR "sample"
#endif

namespace {

constexpr int kDefaultPort = 8790;
constexpr const char* kHost = "127.0.0.1";

constexpr const char* kUsage =
    "usage: kestravon-service [--data DIR] [--port N] [--allow-origin ORIGIN]... [--quiet]\n";

int usage(const char* why) {
  std::cerr << "kestravon-service: " << why << "\n" << kUsage;
  return 2;
}

int help() {
  std::cout << kUsage
            << "Stands in for the Kestravon web service on 127.0.0.1, serving the files of a data folder.\n"
               "  --data DIR             the data folder (default: the sample data)\n"
               "  --port N               the port, 0 for any free one (default 8790)\n"
               "  --allow-origin ORIGIN  another origin that may call the service\n"
               "  --quiet                no line per request\n"
               "  --help                 print this help and exit\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  auto options = kestravon::service::default_options(KESTRAVON_SERVICE_SAMPLE_DIR);
  int port = kDefaultPort;
  bool quiet = false;
  // --help and --quiet stand alone; every other argument is an option that takes the next argument
  // as its value, which is consumed before the option name is checked. --help ends parsing
  // wherever it appears, even after other options.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") return help();
    if (arg == "--quiet") {
      quiet = true;
      continue;
    }
    if (i + 1 >= argc) return usage("missing value after an option");
    const std::string_view value = argv[++i];
    if (arg == "--data") {
      options.data_dir = std::string(value);
    } else if (arg == "--port") {
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
      // from_chars must consume the whole text: "80x" stops early, while "-1" and "70000" parse
      // but fall outside the range; each gives the usage exit code 2.
      if (ec != std::errc() || end != value.data() + value.size() || port < 0 || port > 65535) {
        return usage("the port must be a number from 0 to 65535");
      }
    } else if (arg == "--allow-origin") {
      options.allowed_origins.emplace_back(value);
    } else {
      return usage("unknown option");
    }
  }

  httplib::Server server;
  kestravon::service::set_connection_limits(server);
  kestravon::service::install_routes(server, options);
  if (!quiet) {
    // Flushing after each line lets a process reading stdout through a pipe see every request as
    // it is answered.
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
      std::printf("%s %s %d\n", req.method.c_str(), req.target.c_str(), res.status);
      std::fflush(stdout);
    });
  }
  // bound is the port actually listened on: the one the system picked for port 0, the requested
  // one otherwise, or -1 on failure.
  const int bound = port == 0 ? server.bind_to_any_port(kHost) : (server.bind_to_port(kHost, port) ? port : -1);
  if (bound < 0) {
    std::cerr << "kestravon-service: cannot listen on " << kHost << ":" << port << "\n";
    return 1;
  }
  // SIGINT and SIGTERM end the service cleanly: one thread waits for them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Blocking here, before the waiter thread and the server's threads start, means they all inherit
  // the mask, so SIGINT and SIGTERM are held for sigwait rather than ending the process.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::thread([&server, stop_signals] {
    int signal = 0;
    sigwait(&stop_signals, &signal);
    // stop makes listen_after_bind return, so main exits with 0 after a signal.
    server.stop();
  }).detach();
  // std::endl flushes, so the address line, with the real port when 0 was asked, reaches a reader
  // before any request line.
  std::cout << "kestravon-service listening on http://" << kHost << ":" << bound << " (data "
            << options.data_dir.string() << ")" << std::endl;
  return server.listen_after_bind() ? 0 : 1;
}
