/*
 * Wraps errno in the generic category and turns error codes into the standard library's message
 * text.
 */
#include "platform/os_error.h"

#include <cerrno>

namespace kestravon {

std::string os_error_text(const std::error_code& ec) { return ec.message(); }

std::string os_error_text_errno() { return last_error().message(); }

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

}  // namespace kestravon
