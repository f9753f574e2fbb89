// Columns of host text on a terminal.
#pragma once

#include <cstddef>
#include <string_view>

namespace quentaro {

// Characters of UTF-8 text, for columns: bytes that continue a character
// take no room of their own.
inline std::size_t CharacterWidth(std::string_view text) {
  std::size_t width = 0;
  for (const char c : text) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return width;
}

}  // namespace quentaro
