/*
 * Checks local-time formatting and RFC 3339 parsing with TZ set to POSIX zone strings through
 * ScopedZone, so each expected text follows from a known offset. base() names one instant. The
 * format tests add sub-second amounts to it or change the zone, and compare whole strings. The
 * parse test covers offsets, fractions and malformed texts, then round-trips formatted output in
 * three zones.
 */
#include "platform/local_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "support/scoped_env.h"

namespace kestravon {
namespace {

using namespace std::chrono;

// Sets TZ for the life of the object (POSIX zone strings need no zone files).
class ScopedZone {
 public:
  // POSIX TZ signs run opposite to RFC 3339: XST-01:00 is one hour ahead of UTC, so 13:05:09 UTC
  // formats as 14:05:09+01:00. tzset makes the C library read the new TZ before any conversion.
  explicit ScopedZone(const char* zone) {
    env_.emplace().set("TZ", zone);
    tzset();
  }
  ~ScopedZone() {
    env_.reset();  // TZ back as it was before the library reads it again
    // tzset again, so later tests convert with the restored zone and not the one this object set.
    tzset();
  }
  ScopedZone(const ScopedZone&) = delete;
  ScopedZone& operator=(const ScopedZone&) = delete;

 private:
  // Held in an optional so the destructor can restore TZ and then call tzset; plain member
  // destruction would restore it only after the destructor body had run.
  std::optional<test::ScopedEnv> env_;
};

// 2025-03-07T13:05:09Z
TimePoint base() { return TimePoint(seconds(1741352709)); }

TEST(LocalTime, IdStampUsesLocalTime) {
  ScopedZone zone("XST-01:00");
  EXPECT_EQ(format_id_stamp(base()), "20250307_140509");
  // The id stamp drops the fraction, so 999 ms later still gives the same second.
  EXPECT_EQ(format_id_stamp(base() + milliseconds(999)), "20250307_140509");
}

TEST(LocalTime, FractionHasNoneThreeSixOrNineDigits) {
  ScopedZone zone("XST-01:00");
  struct Case {
    const char* name;
    nanoseconds past;
    const char* text;
  };
  // Fraction digits come in groups of three. 120000 µs is whole milliseconds, so it gets three
  // digits. 123456700 ns has a non-zero part below one microsecond, so it gets nine.
  const Case cases[] = {
      {"whole second", nanoseconds(0), "2025-03-07T14:05:09+01:00"},
      {"milliseconds", milliseconds(123), "2025-03-07T14:05:09.123+01:00"},
      {"one millisecond", milliseconds(1), "2025-03-07T14:05:09.001+01:00"},
      {"microseconds", microseconds(123456), "2025-03-07T14:05:09.123456+01:00"},
      {"whole ms in us", microseconds(120000), "2025-03-07T14:05:09.120+01:00"},
      {"100 ns ticks", nanoseconds(123456700), "2025-03-07T14:05:09.123456700+01:00"},
      {"one nanosecond", nanoseconds(1), "2025-03-07T14:05:09.000000001+01:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format_rfc3339_local(base() + duration_cast<system_clock::duration>(c.past)), c.text);
  }
}

TEST(LocalTime, OffsetIsWrittenWithSignNeverZ) {
  struct Case {
    const char* zone;
    const char* text;
  };
  // YST+05:30 is five and a half hours behind UTC, so 13:05:09 becomes 07:35:09-05:30. UTC0 still
  // writes +00:00 and not Z.
  const Case cases[] = {
      {"UTC0", "2025-03-07T13:05:09+00:00"},
      {"YST+05:30", "2025-03-07T07:35:09-05:30"},
      {"ZST-09:45", "2025-03-07T22:50:09+09:45"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    ScopedZone zone(c.zone);
    EXPECT_EQ(format_rfc3339_local(base()), c.text);
  }
}

TEST(LocalTime, InstantsBefore1970KeepAPositiveFraction) {
  ScopedZone zone("UTC0");
  // −1 s plus 250 ms is 750 ms before the epoch. The text shows the second below it, 23:59:59,
  // with .250 counted upward from that second.
  EXPECT_EQ(format_rfc3339_local(TimePoint(seconds(-1)) + milliseconds(250)), "1969-12-31T23:59:59.250+00:00");
}

TEST(LocalTime, ParsesTheInstantAnRfc3339TextNames) {
  using Instant = sys_time<nanoseconds>;
  // The same instant as base(), held in nanoseconds.
  const Instant at_base{seconds(1741352709)};
  struct Case {
    const char* text;
    std::optional<Instant> instant;
  } cases[] = {
      {"2025-03-07T13:05:09Z", at_base},
      {"2025-03-07T14:05:09+01:00", at_base},
      {"2025-03-07T03:05:09-10:00", at_base},
      {"2025-03-08T03:05:09+14:00", at_base},
      {"2025-03-07T14:05:09.5+01:00", at_base + milliseconds(500)},
      {"2025-03-07T14:05:09.123456700+01:00", at_base + nanoseconds(123456700)},
      {"2025-03-07T14:05:09.1234567891+01:00", at_base + nanoseconds(123456789)},
      {"1969-12-31T23:59:59.250+00:00", Instant{milliseconds(-750)}},
      {"2025-03-07 14:05:09+01:00", std::nullopt},
      {"2025-03-07T14:05:09", std::nullopt},
      {"2025-03-07T14:05:09+0100", std::nullopt},
      {"2025-02-30T14:05:09+01:00", std::nullopt},
      {"2025-03-07T24:05:09+01:00", std::nullopt},
      {"2025-03-07T14:05:09.+01:00", std::nullopt},
      {"2025-03-07T14:05:09+01:00 ", std::nullopt},
      {"", std::nullopt},
  };
  // Beyond nine digits the fraction is cut, not rounded: .1234567891 reads as 123456789 ns. A
  // space in place of T, a missing offset, an offset without a colon, an impossible day or hour, a
  // bare dot, a trailing space and empty text each give nullopt.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_rfc3339(c.text), c.instant);
  }
  // What the program writes reads back as the same instant, in any zone.
  for (const char* zone : {"XST-01:00", "YST+10:00", "ZST-14:00"}) {
    SCOPED_TRACE(zone);
    ScopedZone z(zone);
    const TimePoint t = base() + nanoseconds(123456700);
    // Nine-digit formatting keeps the 100 ns part, so the parsed instant equals t exactly in every
    // zone.
    EXPECT_EQ(parse_rfc3339(format_rfc3339_local(t)), Instant(duration_cast<nanoseconds>(t.time_since_epoch())));
  }
}

}  // namespace
}  // namespace kestravon
