// Local time as the program writes it: backup ids and RFC 3339 stamps with the
// local offset. The clock is a parameter so tests can fix the instant.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestravon {

using TimePoint = std::chrono::system_clock::time_point;
// A source of the current instant; system_now in the program, fixed in tests.
using Clock = std::function<TimePoint()>;

TimePoint system_now();

// "%Y%m%d_%H%M%S" in local time, e.g. "20250307_140509".
std::string format_id_stamp(TimePoint t);

// "YYYY-MM-DDTHH:MM:SS[.fff|.ffffff|.fffffffff]+HH:MM" in local time: no
// fraction when the second is whole, else 3, 6 or 9 digits, the fewest that
// hold it exactly; the offset is never written as "Z".
std::string format_rfc3339_local(TimePoint t);

// The instant an RFC 3339 text names, its offset applied: the form above, with
// any number of fraction digits (up to 9 count) and "Z" accepted for +00:00.
// None for any other text.
std::optional<std::chrono::sys_time<std::chrono::nanoseconds>> parse_rfc3339(std::string_view text);

}  // namespace kestravon
