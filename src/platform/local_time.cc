#include "platform/local_time.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

namespace kestravon {

namespace {

struct Broken {
  std::tm tm{};
  std::int64_t nanos = 0;  // 0 .. 999,999,999 past the second
};

Broken to_local(TimePoint t) {
  using namespace std::chrono;
  const auto since = duration_cast<nanoseconds>(t.time_since_epoch());
  // Floor so instants before 1970 keep a positive fraction.
  const auto secs = floor<seconds>(since);
  Broken b;
  b.nanos = (since - secs).count();
  const std::time_t tt = static_cast<std::time_t>(secs.count());
  localtime_r(&tt, &b.tm);
  return b;
}

}  // namespace

TimePoint system_now() { return std::chrono::system_clock::now(); }

std::string format_id_stamp(TimePoint t) {
  const Broken b = to_local(t);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", &b.tm);
  return text;
}

std::string format_rfc3339_local(TimePoint t) {
  const Broken b = to_local(t);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &b.tm);
  std::string out = text;

  char fraction[32] = "";
  if (b.nanos == 0) {
    // a whole second has no fraction
  } else if (b.nanos % 1000000 == 0) {
    std::snprintf(fraction, sizeof fraction, ".%03lld", static_cast<long long>(b.nanos / 1000000));
  } else if (b.nanos % 1000 == 0) {
    std::snprintf(fraction, sizeof fraction, ".%06lld", static_cast<long long>(b.nanos / 1000));
  } else {
    std::snprintf(fraction, sizeof fraction, ".%09lld", static_cast<long long>(b.nanos));
  }
  out += fraction;

  const long offset = b.tm.tm_gmtoff;
  const long magnitude = offset < 0 ? -offset : offset;
  char zone[48];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', magnitude / 3600, (magnitude % 3600) / 60);
  out += zone;
  return out;
}

}  // namespace kestravon
