/*
 * Removes any old flush-trace.log in the folder, points KESTRAVON_TEST_FLUSH_TRACE at it, and
 * reads it back line by line; a missing log reads as no lines.
 */
#include "support/flush_trace.h"

#include <fstream>

namespace kestravon::test {

FlushTrace::FlushTrace(const std::filesystem::path& folder) : log_(folder / "flush-trace.log") {
  clear();
  env_.set("KESTRAVON_TEST_FLUSH_TRACE", log_.string());
}

std::vector<std::string> FlushTrace::lines() const {
  std::vector<std::string> out;
  std::ifstream in(log_);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

void FlushTrace::clear() const {
  std::error_code ec;
  std::filesystem::remove(log_, ec);
}

}  // namespace kestravon::test
