// Code page 437, the character set of archive member names that do not carry the UTF-8 flag.
#pragma once

#include <string>
#include <string_view>

namespace kestravon {

// bytes decoded as code page 437 into UTF-8 text. Bytes below 0x80 map to
// themselves (so "/" and "\" stay separators); every byte yields one character.
[[nodiscard]] std::string decode_cp437(std::string_view bytes);

}  // namespace kestravon
