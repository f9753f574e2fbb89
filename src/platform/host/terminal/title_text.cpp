// The title's text made safe for the title sequence; see title_text.h.
#include "platform/host/terminal/title_text.h"

#include "platform/host/terminal/utf8.h"

namespace quentaro::platform {

namespace {

// The length of the UTF-8 character at the start of text that is neither a
// control nor malformed; 0 otherwise.
std::size_t Utf8CharacterLength(std::string_view text) {
  const Utf8Character read = ReadUtf8Character(text);
  return IsControlCode(read.code) ? 0 : read.length;
}

}  // namespace

std::string TitleText(std::string_view title, bool utf8) {
  std::string text;
  while (!title.empty()) {
    const auto byte = static_cast<unsigned char>(title[0]);
    std::size_t length = 1;
    std::string_view piece = title.substr(0, 1);
    if (IsControlCode(byte)) {  // a byte 0x80..0x9F begins no UTF-8 character either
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
