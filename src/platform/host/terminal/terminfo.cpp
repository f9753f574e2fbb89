// The display questions, answered from the terminal's description alone:
// asking must not take the terminal over, since the command-line mode asks
// them too and never switches the terminal's screen or modes.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/host/terminal/palette.h"
#include "platform/host/terminal/terminal.h"
#include "platform/program.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

namespace quentaro::platform {

namespace {

bool NoColorRequested() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && *value != '\0';
}

}  // namespace

PaletteFacts LoadedPaletteFacts() {
  PaletteFacts facts;
  facts.colours = std::max(tigetnum("colors"), 0);
  facts.colourPairs = std::max(tigetnum("pairs"), 0);
  // "RGB" may be a flag, a number or a string (the bits of each primary).
  const char* rgb = tigetstr("RGB");
  facts.directColour = tigetflag("RGB") > 0 || tigetnum("RGB") > 0 ||
                       (rgb != nullptr && rgb != reinterpret_cast<char*>(-1));
  const int reserved = tigetnum("CO");
  if (reserved > 0) facts.paletteColours = reserved;
  facts.noColor = NoColorRequested();
  facts.terminalPaletteWanted = WantsTerminalPalette(std::getenv("QUENTARO_PALETTE"));
  return facts;
}

namespace {

// The facts of the description of type (nullptr: TERM's), read without
// taking the terminal over; no colours when the type is unknown.
PaletteFacts DescribedPaletteFacts(const char* type) {
  TERMINAL* previous = cur_term;
  int error = 0;
  if (setupterm(type, STDOUT_FILENO, &error) != OK) {
    set_curterm(previous);
    return PaletteFacts{};
  }
  const PaletteFacts facts = LoadedPaletteFacts();
  TERMINAL* loaded = set_curterm(previous);
  del_curterm(loaded);
  return facts;
}

}  // namespace

PaletteKind PaletteOfTerminalType(const char* type) {
  return ChoosePalette(DescribedPaletteFacts(type));
}

bool MonochromeTerminal() {
  // Without a terminal nothing is ever shown, so the answer cannot be seen
  // and the description is not read: a run from a script or a service
  // starts without looking through the terminal database.
  static const bool monochrome =
      NoColorRequested() || (HasTerminal() && DescribedPaletteFacts(nullptr).colours < 8);
  return monochrome;
}

}  // namespace quentaro::platform
