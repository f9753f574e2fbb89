#include "platform/host/terminal/cp437.h"

#include <gtest/gtest.h>

#include <cctype>

namespace quentaro::platform {
namespace {

// Byte 0 stays out of the loop because it maps to the space, and the way back from there gives 32.
// The other 255 bytes returning to themselves also means that no two of them share a character.
TEST(Cp437Test, EveryByteComesBackFromItsUnicodeCharacter) {
  for (int byte = 1; byte < 256; ++byte) {
    const char32_t character = Cp437ToUnicode(static_cast<std::uint8_t>(byte));
    EXPECT_EQ(UnicodeToCp437(character), byte) << "byte " << byte;
  }
  // Byte 0 is a blank cell: it shows as the space, which is byte 32.
  EXPECT_EQ(Cp437ToUnicode(0), U' ');
  EXPECT_EQ(UnicodeToCp437(U' '), 0x20);
}

TEST(Cp437Test, GlyphsAreThePcOnes) {
  struct Glyph {
    std::uint8_t byte;
    char32_t character;
  };
  constexpr Glyph Glyphs[] = {
      {0x01, U'☺'}, {0x10, U'►'}, {0x18, U'↑'}, {0x1A, U'→'}, {0x41, U'A'}, {0x7F, U'⌂'},
      {0x82, U'é'}, {0x9C, U'£'}, {0xB0, U'░'}, {0xB3, U'│'}, {0xC4, U'─'}, {0xC9, U'╔'},
      {0xCD, U'═'}, {0xDB, U'█'}, {0xE1, U'ß'}, {0xE6, U'µ'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const Glyph& glyph : Glyphs) {
    EXPECT_EQ(Cp437ToUnicode(glyph.byte), glyph.character) << "byte " << int{glyph.byte};
  }
}

// A miss is -1, not 0, since 0 is itself a byte. U+0000 misses too: byte 0 stands for a space.
TEST(Cp437Test, CharactersTheCodePageLacksAreNotFound) {
  EXPECT_EQ(UnicodeToCp437(U'€'), -1);
  EXPECT_EQ(UnicodeToCp437(U'õ'), -1);
  EXPECT_EQ(UnicodeToCp437(U'\u00A6'), -1);  // broken bar
  EXPECT_EQ(UnicodeToCp437(0x1F600), -1);
  EXPECT_EQ(UnicodeToCp437(0), -1);
}

TEST(Cp437Test, StandInsArePrintableAsciiAndAsciiStaysItself) {
  for (int byte = 0; byte < 256; ++byte) {
    const char standIn = Cp437StandIn(static_cast<std::uint8_t>(byte));
    EXPECT_TRUE(standIn >= 0x20 && standIn < 0x7F) << "byte " << byte;
    if (byte >= 0x20 && byte < 0x7F) {
      EXPECT_EQ(standIn, static_cast<char>(byte));
    }
  }
}

TEST(Cp437Test, FramesBlocksAndLettersHaveLikelyStandIns) {
  struct StandIn {
    std::uint8_t byte;
    char ascii;
  };
  constexpr StandIn StandIns[] = {
      {0xC9, '+'}, {0xBB, '+'}, {0xC8, '+'}, {0xBC, '+'}, {0xCD, '-'}, {0xBA, '|'},
      {0xDA, '+'}, {0xC4, '-'}, {0xB3, '|'}, {0xC5, '+'}, {0xB0, '#'}, {0xDB, '#'},
      {0xDF, '#'}, {0x82, 'e'}, {0x8E, 'A'}, {0x9A, 'U'}, {0x10, '>'}, {0x11, '<'},
      {0x18, '^'}, {0x19, 'v'}, {0x00, ' '}, {0xFF, ' '},
  };
  for (const StandIn& s : StandIns) {
    EXPECT_EQ(Cp437StandIn(s.byte), s.ascii) << "byte " << int{s.byte};
  }
}

}  // namespace
}  // namespace quentaro::platform
