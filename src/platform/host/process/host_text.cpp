#include "platform/host_text.h"

#include <cstddef>
#include <cstdint>

#include "platform/host/terminal/cp437.h"

namespace quentaro::platform {

namespace {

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

// The length of the well-formed UTF-8 character at text[at] (2 to 4
// bytes), or 0 where none starts there: no overlong forms, no surrogates,
// nothing above U+10FFFF.
std::size_t Utf8CharacterLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) {
    return at + i < text.size() ? static_cast<std::uint8_t>(text[at + i]) : 0;
  };
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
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
  shown.reserve(text.size());
  const auto appendEscaped = [&](std::uint8_t code) {
    shown += "\\x";
    shown += Hex[code >> 4];
    shown += Hex[code & 15];
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto code = static_cast<std::uint8_t>(text[i]);
    const std::size_t length = code >= 0x80 ? Utf8CharacterLength(text, i) : 1;
    if (code < 32 || code == 127 || (code >= 0x80 && code <= 0x9F)) {
      appendEscaped(code);  // a C0 control, DEL, or a byte of no character
      ++i;
    } else if (length == 2 && code == 0xC2 && static_cast<std::uint8_t>(text[i + 1]) <= 0x9F) {
      appendEscaped(code);  // U+0080..U+009F: a C1 control as a character
      appendEscaped(static_cast<std::uint8_t>(text[i + 1]));
      i += 2;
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
