// The one reading of UTF-8 the host layer has: what the terminal sends, a
// title it is given and the host's texts that are shown are all taken as
// well-formed characters only (no overlong forms, no surrogates, nothing
// above U+10FFFF), so that a byte sequence means the same in each.
#pragma once

#include <cstddef>
#include <string_view>

namespace quentaro::platform {

struct Utf8Character {
  std::size_t length = 0;  // its bytes, 2 to 4; 0 where no well-formed character starts
  char32_t code = 0;       // where length is not 0
  // Where length is 0: the bytes that began a character before one that
  // cannot go on with it (0 when the first is no lead byte), and whether
  // the text ended there instead, every byte so far fitting.
  std::size_t fitting = 0;
  bool cutShort = false;
};

// Pre: text is not empty and its first byte is above 127.
Utf8Character ReadUtf8Character(std::string_view text);

// The C0 controls, DEL and the C1 controls: codes a terminal takes as
// commands, as a byte and (U+0080..U+009F) as a character alike.
constexpr bool IsControlCode(char32_t code) {
  return code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F);
}

}  // namespace quentaro::platform
