// The PC colours on a terminal; see palette.h.
#include "platform/host/terminal/palette.h"

#include <array>
#include <cctype>

#include "platform/host/terminal/cp437.h"

namespace quentaro::platform {

namespace {

constexpr std::array<RgbColour, 16> VgaPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// The nearest fixed colour of each VGA colour (see NearestFixedColour): the
// cube's 175 stands for 0xAA and 95 for 0x55; light grey and dark grey are
// nearer to the grey ramp's 168 and 88 than to the cube's greys.
constexpr std::array<int, 16> NearestFixed = {
    16,   // black        #000000
    19,   // blue         #0000AF
    34,   // green        #00AF00
    37,   // cyan         #00AFAF
    124,  // red          #AF0000
    127,  // magenta      #AF00AF
    130,  // brown        #AF5F00
    248,  // light grey   #A8A8A8
    240,  // dark grey    #585858
    63,   // light blue   #5F5FFF
    83,   // light green  #5FFF5F
    87,   // light cyan   #5FFFFF
    203,  // light red    #FF5F5F
    207,  // light magenta #FF5FFF
    227,  // yellow       #FFFF5F
    231,  // white        #FFFFFF
};

constexpr std::array<std::uint8_t, 6> CubeLevels = {0, 95, 135, 175, 215, 255};

// PC colour numbers run blue-green-red in their low bits, ANSI ones
// red-green-blue: PC blue (1) is ANSI blue (4), PC red (4) is ANSI red (1).
int AnsiColour(int pcColour) {
  return ((pcColour & 1) << 2) | (pcColour & 2) | ((pcColour & 4) >> 2);
}

int Packed(RgbColour colour) {
  return (colour.red << 16) | (colour.green << 8) | colour.blue;
}

RgbColour Unpacked(int value) {
  return {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value)};
}

// A direct colour value that names a colour of its own rather than one of
// the terminal's palette (values below paletteColours, at most 256).
int DirectValue(RgbColour colour, int paletteColours) {
  const int value = Packed(colour);
  return value < paletteColours ? value | 0x000100 : value;
}

}  // namespace

RgbColour VgaColour(int pcColour) {
  return VgaPalette[static_cast<std::size_t>(pcColour & 0x0F)];
}

RgbColour FixedColour(int index) {
  if (index >= 232) {
    const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {grey, grey, grey};
  }
  const int cube = index - 16;
  return {CubeLevels[static_cast<std::size_t>(cube / 36)],
          CubeLevels[static_cast<std::size_t>(cube / 6 % 6)],
          CubeLevels[static_cast<std::size_t>(cube % 6)]};
}

int NearestFixedColour(int pcColour) {
  return NearestFixed[static_cast<std::size_t>(pcColour & 0x0F)];
}

PaletteKind ChoosePalette(const PaletteFacts& facts) {
  // One pair for each of the 16 foregrounds on each of the 8 backgrounds:
  // the terminal's own palette may use pair 0 for white on black, the
  // program's palettes need 128 pairs of their own.
  constexpr int AllCombinations = 16 * 8;
  if (facts.noColor || facts.colours < 8) return PaletteKind::Monochrome;
  const bool ownPairs = facts.colourPairs > AllCombinations;
  if (!facts.terminalPaletteWanted && ownPairs) {
    if (facts.directColour) return PaletteKind::DirectColour;
    if (facts.colours >= 256) return PaletteKind::Fixed256;
  }
  // With direct colour only the numbers below "CO" are the terminal's own.
  const int terminalColours = facts.directColour ? facts.paletteColours : facts.colours;
  return terminalColours >= 16 && ownPairs ? PaletteKind::TerminalColours16
                                           : PaletteKind::TerminalColours8;
}

int TerminalColourNumber(PaletteKind kind, int pcColour, int paletteColours) {
  pcColour &= 0x0F;
  switch (kind) {
    case PaletteKind::Fixed256:
      return NearestFixedColour(pcColour);
    case PaletteKind::DirectColour:
      return DirectValue(VgaColour(pcColour), paletteColours);
    case PaletteKind::TerminalColours16:
      return AnsiColour(pcColour & 7) + (pcColour & 8);
    case PaletteKind::TerminalColours8:
    case PaletteKind::Monochrome:
      break;
  }
  return AnsiColour(pcColour & 7);
}

std::optional<RgbColour> ShownColour(PaletteKind kind, int pcColour, int paletteColours) {
  if (kind == PaletteKind::Fixed256) return FixedColour(NearestFixedColour(pcColour));
  if (kind == PaletteKind::DirectColour) {
    return Unpacked(TerminalColourNumber(kind, pcColour, paletteColours));
  }
  return std::nullopt;
}

std::uint8_t DrawnAttribute(std::uint8_t character, std::uint8_t attribute, int previousDrawn,
                            bool underCursor, bool monochrome) {
  const bool blank = IsBlankCharacter(character);
  if (!blank || monochrome || underCursor || previousDrawn < 0) return attribute;
  return static_cast<std::uint8_t>((attribute & 0xF0) | (previousDrawn & 0x0F));
}

bool WantsTerminalPalette(const char* value) {
  if (value == nullptr) return false;
  constexpr char Terminal[] = "terminal";
  std::size_t i = 0;
  for (; value[i] != '\0'; ++i) {
    if (i >= sizeof Terminal - 1) return false;
    if (std::tolower(static_cast<unsigned char>(value[i])) != Terminal[i]) return false;
  }
  return i == sizeof Terminal - 1;
}

}  // namespace quentaro::platform
