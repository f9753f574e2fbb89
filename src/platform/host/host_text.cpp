/*
 * Turns code page 437 text into UTF-8 byte by byte, and separately spells control bytes as visible
 * hex escapes, passing other bytes through unchanged.
 */
#include "platform/host_text.h"

#include <cstdint>

#include "platform/host/cp437.h"

namespace quentaro::platform {

namespace {

// Three bytes are the longest form, enough for code points up to U+FFFF: U+2591 becomes E2 96 91.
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
    AppendUtf8(out, Cp437ToUnicode(static_cast<std::uint8_t>(byte)));
  }
  return out;
}

std::string EscapeControlBytes(std::string_view text) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string shown;
  for (const char c : text) {
    // Unsigned, or bytes from 0x80 up could be negative and pass for codes below 32.
    const auto code = static_cast<std::uint8_t>(c);
    if (code < 32 || code == 127) {
      shown += "\\x";
      shown += Hex[code >> 4];
      shown += Hex[code & 15];
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace quentaro::platform
