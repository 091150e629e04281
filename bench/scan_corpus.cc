// scan_corpus DIR: writes the scan benchmarks' corpus into DIR/resources, for
// the benchmarks that drive the window (bench/scripts_screen.sh).
#include <filesystem>
#include <iostream>

#include "support/bench_support.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: scan_corpus DIR\n";
    return 2;
  }
  kestravon::bench::scan_corpus(std::filesystem::path(argv[1]) / "resources");
  return 0;
}
