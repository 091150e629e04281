// The one place where a system error becomes the text the user sees.
#pragma once

#include <string>
#include <system_error>

namespace kestravon {

// The system's error text for ec, e.g. "No such file or directory".
std::string os_error_text(const std::error_code& ec);
// The same for the current errno.
std::string os_error_text_errno();

// The current errno as an error code: read it right after the call that failed.
std::error_code last_error();

}  // namespace kestravon
