#include "platform/os_error.h"

#include <cerrno>

namespace kestravon {

std::string os_error_text(const std::error_code& ec) { return ec.message(); }

std::string os_error_text_errno() { return std::error_code(errno, std::generic_category()).message(); }

}  // namespace kestravon
