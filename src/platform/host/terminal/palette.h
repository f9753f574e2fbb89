// The PC's 16 colours on a terminal: which palette shows them, and the
// colour number the terminal is sent for each.
//
// Where the terminal can, the colours are the VGA palette's: exactly with
// direct colour, otherwise the nearest of the 256-colour palette's fixed
// colours 16..255 (the 6 x 6 x 6 cube and the grey ramp, which themes leave
// alone). On 8- and 16-colour terminals, and when QUENTARO_PALETTE is
// "terminal", the terminal's own colours stand for them in PC order. The
// terminal's palette is never redefined: other programs and themes share it.
//
// Nothing here talks to the terminal; the backend gives the facts of its
// description and environment and draws with the answers.
#pragma once

#include <cstdint>
#include <optional>

namespace quentaro::platform {

struct RgbColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const RgbColour&, const RgbColour&) = default;
};

enum class PaletteKind {
  Monochrome,         // no colours: normal, bright, reverse, underline
  TerminalColours8,   // the terminal's colours 0..7; bright as bold
  TerminalColours16,  // the terminal's colours 0..15
  Fixed256,           // the VGA colours as the nearest fixed colours 16..255
  DirectColour,       // the VGA colours exactly, as 24-bit values
};

// What decides the palette: the terminal's description and the environment.
struct PaletteFacts {
  int colours = 0;            // the description's colour count ("colors")
  int colourPairs = 0;        // the colour pairs it has ("pairs")
  bool directColour = false;  // its "RGB" capability: colour numbers are 24-bit values
  // With direct colour, the numbers below this still name the terminal's
  // own palette ("CO"; 8 where the description does not say).
  int paletteColours = 8;
  bool noColor = false;                // NO_COLOR is set and not empty
  bool terminalPaletteWanted = false;  // QUENTARO_PALETTE=terminal
};

// The VGA palette: what PC colour pcColour (0..15) is on a PC.
RgbColour VgaColour(int pcColour);

// The xterm 256-colour palette's fixed colour index (16..255), as terminals
// show it: the 6 x 6 x 6 cube of 0, 95, 135, 175, 215, 255, then the grey
// ramp 8, 18, .. 238.
RgbColour FixedColour(int index);

// The fixed colour (16..255) nearest to PC colour pcColour, by the squared
// distance of red, green and blue; a tie goes to the lower index.
int NearestFixedColour(int pcColour);

// The palette a terminal with these facts gets.
PaletteKind ChoosePalette(const PaletteFacts& facts);

// The colour number the terminal is sent for PC colour pcColour (0..15):
// the terminal's own 0..15 (0..7 on an 8-colour terminal, where bright is
// shown as bold), a fixed colour 16..255, or a 24-bit value
// (red << 16 | green << 8 | blue). paletteColours as in PaletteFacts.
int TerminalColourNumber(PaletteKind kind, int pcColour, int paletteColours = 8);

// The colour the terminal shows for PC colour pcColour where the program
// decides it (Fixed256, DirectColour); nothing where the terminal's own
// palette decides. In direct colour a value that would name one of the
// terminal's own colours (black, #000000, is 0) is sent with green 1
// instead, the nearest value that is a colour of its own.
std::optional<RgbColour> ShownColour(PaletteKind kind, int pcColour, int paletteColours = 8);

// QUENTARO_PALETTE's value: true for "terminal" (in any case); every other
// value, the empty one included, leaves the choice as if it were unset.
bool WantsTerminalPalette(const char* value);

// The attribute a cell is drawn with: its own, except that a blank cell
// (byte 0, 32 or 255) in colour takes the foreground of the cell drawn
// before it in its row (previousDrawn, the attribute that one was drawn
// with; -1 for the first column), keeping its background and blink bit: a
// blank shows nothing of its foreground, and the terminal is then not sent
// a change of colour that shows nowhere (up to 11 bytes with 256 colours).
// The cell under the cursor keeps its own, since terminals draw a block
// cursor in the cell's foreground, as the PC does; on a monochrome screen
// every cell keeps its own (an underlined or reversed blank shows).
std::uint8_t DrawnAttribute(std::uint8_t character, std::uint8_t attribute, int previousDrawn,
                            bool underCursor, bool monochrome);

// --- From the terminal's description (terminfo.cpp).

// The facts of the description curses has loaded (cur_term) and of the
// environment as it is now: NO_COLOR and QUENTARO_PALETTE. COLORTERM is not
// among them: curses sends colours only in the forms the description gives,
// so a description of 256 colours gets the fixed colours whatever COLORTERM
// says, and direct colour needs a description that has it (xterm-direct).
PaletteFacts LoadedPaletteFacts();

// The palette a terminal of type `type` gets (its description read from the
// terminal database, the environment as it is now), without taking any
// terminal over; Monochrome for a type without a description.
PaletteKind PaletteOfTerminalType(const char* type);

}  // namespace quentaro::platform
