// The title's text made safe for the title sequence; see title_text.h.
#include "platform/host/terminal/title_text.h"

namespace quentaro::platform {

namespace {

// The length of the UTF-8 character at the start of text that is neither a
// control nor malformed; 0 otherwise.
std::size_t Utf8CharacterLength(std::string_view text) {
  const auto first = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  char32_t code = 0;
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
    code = first & 0x1F;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    code = first & 0x0F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    code = first & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  const char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < shortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return code <= 0x9F ? 0 : length;  // the C1 controls
}

}  // namespace

std::string TitleText(std::string_view title, bool utf8) {
  std::string text;
  while (!title.empty()) {
    const auto byte = static_cast<unsigned char>(title[0]);
    std::size_t length = 1;
    std::string_view piece = title.substr(0, 1);
    if (byte < 0x20 || byte == 0x7F || (!utf8 && byte >= 0x80 && byte <= 0x9F)) {
      piece = "?";
    } else if (utf8 && byte >= 0x80) {
      length = Utf8CharacterLength(title);
      piece = length == 0 ? std::string_view("?") : title.substr(0, length);
      if (length == 0) length = 1;
    }
    if (text.size() + piece.size() > TitleLimit) break;
    text += piece;
    title.remove_prefix(length);
  }
  return text;
}

}  // namespace quentaro::platform
