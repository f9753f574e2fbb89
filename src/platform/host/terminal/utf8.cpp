#include "platform/host/terminal/utf8.h"

#include <cstdint>

namespace quentaro::platform {

Utf8Character ReadUtf8Character(std::string_view text) {
  Utf8Character read;
  const auto lead = static_cast<std::uint8_t>(text[0]);
  std::size_t length = 0;
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return read;  // a stray continuation byte, or a lead byte UTF-8 never uses
  }
  for (std::size_t i = 1; i < length; ++i) {
    read.fitting = i;
    if (i >= text.size()) {
      read.cutShort = true;
      return read;
    }
    const auto byte = static_cast<std::uint8_t>(text[i]);
    // The second byte's range rules out overlong forms, surrogates and
    // code points above U+10FFFF.
    std::uint8_t low = 0x80, high = 0xBF;
    if (i == 1) {
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    if (byte < low || byte > high) return read;
    code = (code << 6) | (byte & 0x3F);
  }
  read.length = length;
  read.code = code;
  return read;
}

}  // namespace quentaro::platform
