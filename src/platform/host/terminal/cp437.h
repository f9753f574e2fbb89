// Code page 437, the PC's character set, and the Unicode it stands for.
//
// The screen shows each cell's byte as its Unicode character; where the
// terminal cannot show Unicode an ASCII stand-in takes its place. Typed
// Unicode is turned back into a byte of the code page.
#pragma once

#include <cstdint>

namespace quentaro::platform {

// The Unicode character that byte shows on a PC screen. Byte 0 shows as a
// blank, bytes 1..31 and 127 as the PC's glyphs (smileys, arrows, a house).
char32_t Cp437ToUnicode(std::uint8_t byte);

// The byte of code page 437 that shows character, or -1 when the code page
// lacks it. ASCII maps onto itself; the glyphs of bytes 1..31 and 127 are
// found too, so a caller that takes typed text decides whether it wants them.
int UnicodeToCp437(char32_t character);

// A printable ASCII character that looks enough like byte: frames become
// '+', '-' and '|', blocks and shades '#', accented letters their base
// letter; printable ASCII stays itself.
char Cp437StandIn(std::uint8_t byte);

// Whether byte shows as a blank: 0, the space and 255 (a space that does not
// break).
constexpr bool IsBlankCharacter(std::uint8_t byte) {
  return byte == 0x00 || byte == 0x20 || byte == 0xFF;
}

}  // namespace quentaro::platform
