/*
 * Both overloads hand their bytes, a path's native form or raw name bytes, to lossy_utf8.
 */
#include "platform/text/lossy_path.h"

#include "platform/text/utf8.h"

namespace kestravon {

std::string lossy_path_text(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

std::string lossy_path_text(std::string_view bytes) { return lossy_utf8(bytes); }

}  // namespace kestravon
