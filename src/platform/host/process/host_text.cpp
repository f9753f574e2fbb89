/*
 * Turns program text into text a host terminal can show. One conversion maps each code page 437
 * byte to its Unicode character and encodes that as UTF-8; the other takes text already in host
 * form and spells control codes out as visible hex.
 */
#include "platform/host_text.h"

#include <cstddef>
#include <cstdint>

#include "platform/host/terminal/cp437.h"
#include "platform/host/terminal/utf8.h"

namespace quentaro::platform {

namespace {

// Three bytes are the longest form written, so c must not exceed U+FFFF; U+2502 becomes E2 94 82.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string HostTextOf(std::string_view pcText) {
  std::string out;
  out.reserve(pcText.size());
  for (const char byte : pcText) {
    // Where char is signed, a byte above 0x7F would be negative without the cast.
    AppendUtf8(out, Cp437ToUnicode(static_cast<std::uint8_t>(byte)));
  }
  return out;
}

std::string EscapeControlBytes(std::string_view text) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  const auto appendEscaped = [&](std::uint8_t code) {
    shown += "\\x";
    shown += Hex[code >> 4];
    shown += Hex[code & 15];
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto code = static_cast<std::uint8_t>(text[i]);
    // Decoding at the lead byte keeps continuation bytes in 0x80..0x9F from being taken for
    // controls of their own.
    const Utf8Character read = code >= 0x80 ? ReadUtf8Character(text.substr(i)) : Utf8Character{};
    const std::size_t length = code >= 0x80 ? read.length : 1;
    if (IsControlCode(code)) {
      appendEscaped(code);  // a C0 control, DEL, or a byte of no character
      ++i;
    } else if (length > 1 && IsControlCode(read.code)) {
      // U+0080..U+009F: a C1 control as a character
      for (std::size_t k = 0; k < length; ++k)
        appendEscaped(static_cast<std::uint8_t>(text[i + k]));
      i += length;
    } else if (length > 1) {
      shown.append(text.substr(i, length));
      i += length;
    } else {
      shown += text[i];  // a byte above 0x9F outside a character stays
      ++i;
    }
  }
  return shown;
}

}  // namespace quentaro::platform
