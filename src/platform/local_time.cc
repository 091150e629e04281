/*
 * Converts system-clock instants to local broken-down time and writes them as compact ids or RFC
 * 3339 text, and parses RFC 3339 back to a UTC instant. to_local is the step both formatters
 * share: it splits the instant into whole seconds, which go to localtime_r, and a nanosecond
 * remainder, which is used only for the fraction. The parser walks the text once, with a cursor
 * shared by two small lambdas, and rejects anything left over.
 */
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
  // E.g. 0.25 s before the epoch: since is -250,000,000 ns and secs is -1 s, so nanos is
  // 750,000,000 and the tm holds the second before the epoch.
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
  // E.g. 250,000,000 ns gives ".250", 123,456,000 gives ".123456", and 5 gives ".000000005".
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

  // tm_gmtoff is seconds east of UTC as localtime_r filled it; -19800 gives a magnitude of 19800,
  // that is 5 hours and 30 minutes, written as "-05:30".
  const long offset = b.tm.tm_gmtoff;
  const long magnitude = offset < 0 ? -offset : offset;
  char zone[48];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', magnitude / 3600, (magnitude % 3600) / 60);
  out += zone;
  return out;
}

std::optional<std::chrono::sys_time<std::chrono::nanoseconds>> parse_rfc3339(std::string_view text) {
  using namespace std::chrono;
  std::size_t at = 0;
  // Exactly n digits at the current position.
  auto number = [&](std::size_t n) -> std::optional<int> {
    // at never passes text.size(), so this subtraction cannot wrap.
    if (text.size() - at < n) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const char c = text[at + i];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    at += n;
    return value;
  };
  auto literal = [&](char c) {
    // A lower-case 't' is accepted wherever 'T' is asked for.
    if (at >= text.size() || (text[at] != c && !(c == 'T' && text[at] == 't'))) return false;
    ++at;
    return true;
  };
  const auto y = number(4);
  if (!y || !literal('-')) return std::nullopt;
  const auto mo = number(2);
  if (!mo || !literal('-')) return std::nullopt;
  const auto d = number(2);
  if (!d || !literal('T')) return std::nullopt;
  const auto h = number(2);
  if (!h || !literal(':')) return std::nullopt;
  const auto mi = number(2);
  if (!mi || !literal(':')) return std::nullopt;
  const auto s = number(2);
  if (!s) return std::nullopt;
  const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
  // date.ok() rejects days such as February 30; a second of 60 is let through for a leap second
  // and rolls into the next minute when added below.
  if (!date.ok() || *h > 23 || *mi > 59 || *s > 60) return std::nullopt;

  std::int64_t nanos = 0;
  if (at < text.size() && text[at] == '.') {
    ++at;
    std::size_t digits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      // Only the first 9 digits count; later ones are consumed and dropped, so the value is
      // truncated, not rounded.
      if (digits < 9) nanos = nanos * 10 + (text[at] - '0');
      ++digits;
      ++at;
    }
    if (digits == 0) return std::nullopt;
    // E.g. ".5" is 5 after the loop and 500,000,000 after eight multiplications.
    for (std::size_t i = digits; i < 9; ++i) nanos *= 10;
  }

  minutes offset{0};
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    ++at;
  } else {
    if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return std::nullopt;
    const bool negative = text[at] == '-';
    ++at;
    const auto oh = number(2);
    if (!oh || !literal(':')) return std::nullopt;
    const auto om = number(2);
    if (!om || *oh > 23 || *om > 59) return std::nullopt;
    offset = hours{*oh} + minutes{*om};
    if (negative) offset = -offset;
  }
  if (at != text.size()) return std::nullopt;
  const sys_time<nanoseconds> local_as_utc =
      sys_days{date} + hours{*h} + minutes{*mi} + seconds{*s} + nanoseconds{nanos};
  // The fields were read as if they were UTC, and subtracting the offset gives the instant: 10:00
  // at +02:00 is 08:00 UTC.
  return local_as_utc - offset;
}

}  // namespace kestravon
