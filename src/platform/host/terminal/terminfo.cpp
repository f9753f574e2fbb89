// The display questions, answered from the terminal's description alone:
// asking must not take the terminal over, since the command-line mode asks
// them too and never switches the terminal's screen or modes.
#include <unistd.h>

#include <cstdlib>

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

// The colour count of TERM's description; 0 when it has none or is unknown.
int DescribedColours() {
  TERMINAL* previous = cur_term;
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
    set_curterm(previous);
    return 0;
  }
  const int colours = tigetnum("colors");
  TERMINAL* loaded = set_curterm(previous);
  del_curterm(loaded);
  return colours > 0 ? colours : 0;
}

}  // namespace

bool MonochromeTerminal() {
  // Without a terminal nothing is ever shown, so the answer cannot be seen
  // and the description is not read: a run from a script or a service
  // starts without looking through the terminal database.
  static const bool monochrome = NoColorRequested() || (HasTerminal() && DescribedColours() < 8);
  return monochrome;
}

}  // namespace quentaro::platform
