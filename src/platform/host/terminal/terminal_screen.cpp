// The terminal taken over through ncursesw: the PC's 80 x 25 cell buffer
// drawn at the top-left corner of the terminal's alternate screen, with the
// PC colours, the code page 437 glyphs and the hardware cursor.
//
// The cell buffer stays the truth; a copy of what was last shown lets each
// PresentScreen send only the cells that changed.
#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/terminal/cp437.h"
#include "platform/host/terminal/palette.h"
#include "platform/host/terminal/row_view.h"
#include "platform/host/terminal/terminal.h"
#include "platform/host/terminal/title_text.h"
#include "platform/host_text.h"
#include "platform/program.h"
#include "platform/video.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace quentaro::platform {

namespace {

// xterm sends Alt+letter as the letter with its eighth bit set unless it
// is told to send Esc before it (its modes metaSendsEscape, 1036, and
// altSendsEscape, 1039). The modes are saved before they are set and
// restored at every end, as the alternate screen is given back.
constexpr const char* SaveEscPrefixModes = "\033[?1036;1039s";
constexpr const char* SetEscPrefixModes = "\033[?1036;1039h";
constexpr const char* RestoreEscPrefixModes = "\033[?1036;1039r";

// xterm's title: set with OSC 2, and kept on its title stack (XTPUSH) while
// the program's is shown, to come back at the end (XTPOP). tmux and the
// emulators with an OSC status line in their description keep the stack
// too; one that does not ignores the two.
constexpr const char* XtermTitleStart = "\033]2;";
constexpr const char* XtermTitleEnd = "\a";
constexpr const char* PushTitle = "\033[22;0t";
constexpr const char* PopTitle = "\033[23;0t";

// How the cursor is shown; the terminal is told only when this changes.
enum class CursorLook { Unknown, Hidden, Underline, Block };

struct TerminalRecord {
  bool takenOver = false;
  bool unusable = false;  // no terminal, or one that cannot be taken over
  bool lost = false;
  SCREEN* screen = nullptr;
  termios shellModes{};
  termios programModes{};
  bool utf8 = false;
  // Outside UTF-8: the Unicode characters of the locale's bytes 128..255
  // (0 where it has none); valid when localeCharactersKnown.
  char32_t localeCharacters[128] = {};
  bool localeCharactersKnown = false;
  bool monochrome = false;
  // How the PC colours are shown; with TerminalColours8 bright foregrounds
  // are bold colours 0..7.
  PaletteKind palette = PaletteKind::Monochrome;
  int paletteColours = 8;  // see PaletteFacts
  // The terminal's own cursor styles ("Ss"), when its description has them.
  const char* cursorStyle = nullptr;
  const char* cursorStyleReset = nullptr;
  CursorLook cursorLook = CursorLook::Unknown;
  bool styleChanged = false;
  // The terminal is xterm or says it is one: it is asked for the Esc prefix.
  bool asksForEscPrefix = false;
  // The title (SetTerminalTitle) and how the terminal takes one: the
  // sequence before and after it (none: the terminal has no title, or
  // would show the sequence as text), the one that clears it, and whether
  // the title from before is kept on a stack.
  std::string title;
  const char* titleStart = nullptr;
  const char* titleEnd = nullptr;
  const char* titleClear = nullptr;
  bool titleStack = false;
  bool titleShown = false;
  // What the terminal shows of the cell buffer; valid only when shownValid.
  std::uint8_t shown[PcScreenRows * ScreenBytesPerRow] = {};
  bool shownValid = false;
};

TerminalRecord Terminal;

// What a signal handler may use to give the terminal back: prepared when
// the terminal is taken over, written with one write().
volatile sig_atomic_t TerminalActive = 0;
// Set from the take-over to the end, a stop included: the run is interactive.
volatile sig_atomic_t TerminalInUse = 0;
char RestoreBytes[256];
std::size_t RestoreLength = 0;
termios SignalShellModes{};

// A descriptor kept from the start for the take-over, which opens files of
// its own (the locale's character data, the terminal's description) one at
// a time: a run that has used up its descriptors by the time its first box
// comes still shows the box. A duplicate of standard input, closed on exec.
int KeptDescriptor = -1;

void GiveBackKeptDescriptor() {
  if (KeptDescriptor >= 0) close(KeptDescriptor);
  KeptDescriptor = -1;
}

// Whether the process has no descriptor left to open a file with.
bool OutOfDescriptors() {
  const int probe = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (probe >= 0) {
    close(probe);
    return false;
  }
  return errno == EMFILE || errno == ENFILE;
}

// Every signal waits while the terminal is taken over, set up again or given
// back, and the handlers' view of it (TerminalActive) changes only once the
// change is whole: a handler that came in half-way would leave the terminal
// in raw mode or on the alternate screen, or cut the terminal library's
// output in two.
sigset_t HoldEverySignal() {
  sigset_t every, before;
  sigfillset(&every);
  sigprocmask(SIG_BLOCK, &every, &before);
  return before;
}

void LetSignalsIn(const sigset_t& before) {
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

// A capability string, or nullptr when the terminal has none.
const char* Capability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return nullptr;
  return value;
}

// Appends a capability to the signal-safe restore string, without its
// padding ("$<5>"), which only a terminal of the 1980s needs.
void AppendRestore(const char* text) {
  if (text == nullptr) return;
  for (const char* p = text; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    if (RestoreLength < sizeof RestoreBytes) RestoreBytes[RestoreLength++] = *p;
  }
}

void PrepareRestoreBytes() {
  RestoreLength = 0;
  AppendRestore(Capability("sgr0"));
  AppendRestore(Capability("cnorm"));
  AppendRestore(Terminal.cursorStyleReset);
  if (Terminal.asksForEscPrefix) AppendRestore(RestoreEscPrefixModes);
  if (Terminal.titleShown) {
    AppendRestore(Terminal.titleClear);
    if (Terminal.titleStack) AppendRestore(PopTitle);
  }
  AppendRestore(Capability("rmcup"));
}

bool LocaleIsUtf8() {
  std::setlocale(LC_CTYPE, "");
  const std::string_view codeset = nl_langinfo(CODESET);
  return codeset == "UTF-8" || codeset == "utf8" || codeset == "UTF8";
}

// What the bytes above 127 stand for in a locale of one byte per
// character (Latin-1 and its relatives). The C library's wide characters
// are Unicode code points where it says so; elsewhere they are not known.
void LearnLocaleCharacters() {
#ifdef __STDC_ISO_10646__
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const std::wint_t character = std::btowc(byte);
    Terminal.localeCharacters[byte - 0x80] =
        character == WEOF ? 0 : static_cast<char32_t>(character);
  }
  Terminal.localeCharactersKnown = true;
#endif
}

// Raw mode as the PC keyboard needs it: every key reaches the program,
// Ctrl+C, Ctrl+Z, Ctrl+S, Ctrl+Q and Ctrl+\ included, and none stops it.
void SetRawMode() {
  termios modes{};
  if (tcgetattr(STDIN_FILENO, &modes) != 0) return;
  modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &modes);
  Terminal.programModes = modes;
}

// ncurses catches SIGINT for itself when it finds the default action; the
// program's own choice (a Ctrl+Break request, or the default) must stay.
SCREEN* OpenScreenKeepingSigint() {
  struct sigaction previous {};
  sigaction(SIGINT, nullptr, &previous);
  const bool wasDefault = previous.sa_handler == SIG_DFL;
  if (wasDefault) std::signal(SIGINT, SIG_IGN);
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (wasDefault) std::signal(SIGINT, SIG_DFL);
  return screen;
}

// One colour pair for every foreground and background the terminal shows,
// numbered by the colours themselves, so that no attribute ever waits for a
// free pair. With the terminal's own colours: 8 x 8 pairs on an 8-colour
// terminal (which has 64), 16 x 8 on one with 16 colours; curses paints
// pair 0 white on black and lets nobody change it, so the numbering starts
// there: white on black is 0, and the others follow in order. The VGA
// palettes' white on black is no colour of the terminal's, and their
// 16 x 8 pairs start at 1.
short PairFor(int foreground, int background) {
  if (Terminal.palette == PaletteKind::Fixed256 || Terminal.palette == PaletteKind::DirectColour) {
    return static_cast<short>(1 + background * 16 + foreground);
  }
  const int foregrounds = Terminal.palette == PaletteKind::TerminalColours16 ? 16 : 8;
  const int combinations = foregrounds * 8;
  const int number = background * foregrounds + (foreground % foregrounds);
  const int whiteOnBlack = 7;
  const int pair = (number - whiteOnBlack + combinations) % combinations;
  return pair < COLOR_PAIRS ? static_cast<short>(pair) : 0;
}

void SetUpColourPairs() {
  const int foregrounds = Terminal.palette == PaletteKind::TerminalColours8 ? 8 : 16;
  for (int background = 0; background < 8; ++background) {
    for (int foreground = 0; foreground < foregrounds; ++foreground) {
      const short pair = PairFor(foreground, background);
      if (pair == 0) continue;
      init_extended_pair(
          pair, TerminalColourNumber(Terminal.palette, foreground, Terminal.paletteColours),
          TerminalColourNumber(Terminal.palette, background, Terminal.paletteColours));
    }
  }
}

struct CellLook {
  attr_t attributes = A_NORMAL;
  short pair = 0;
  bool invisible = false;
};

CellLook LookOf(std::uint8_t attribute) {
  CellLook look;
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  if ((attribute & 0x80) != 0) look.attributes |= A_BLINK;
  if (Terminal.monochrome) {
    // The monochrome adapter's attributes: normal, bright, reverse,
    // underline (foreground 1), and invisible (black on black).
    if ((foreground & 7) == 0 && background == 0) {
      look.invisible = true;
      return look;
    }
    if ((foreground & 7) == 0 && background == 7) look.attributes |= A_REVERSE;
    if ((foreground & 7) == 1 && background == 0) look.attributes |= A_UNDERLINE;
    if ((foreground & 8) != 0) look.attributes |= A_BOLD;
    return look;
  }
  if ((foreground & 8) != 0 && Terminal.palette == PaletteKind::TerminalColours8) {
    look.attributes |= A_BOLD;
  }
  look.pair = PairFor(foreground, background);
  return look;
}

void DrawCell(int row, int column, std::uint8_t character, std::uint8_t attribute) {
  const CellLook look = LookOf(attribute);
  wchar_t text[2] = {L' ', L'\0'};
  if (!look.invisible) {
    text[0] = Terminal.utf8 ? static_cast<wchar_t>(Cp437ToUnicode(character))
                            : static_cast<wchar_t>(Cp437StandIn(character));
  }
  cchar_t cell{};
  setcchar(&cell, text, look.attributes, look.pair, nullptr);
  // At the terminal's bottom-right corner this answers an error, as the
  // cursor cannot move on; the cell is drawn all the same.
  mvwadd_wch(stdscr, row, column, &cell);
}

// The note's lines on the terminal's last rows, each over its whole width.
void DrawSmallWindowNote(const std::vector<std::string>& note, int rows, int width) {
  wattrset(stdscr, A_REVERSE);
  const int first = rows - static_cast<int>(note.size());
  for (std::size_t line = 0; line < note.size(); ++line) {
    const std::string& text = note[line];
    for (int column = 0; column < width; ++column) {
      const char ch = column < static_cast<int>(text.size()) ? text[column] : ' ';
      mvwaddch(stdscr, first + static_cast<int>(line), column,
               static_cast<chtype>(static_cast<unsigned char>(ch)));
    }
  }
  wattrset(stdscr, A_NORMAL);
}

// The PC cursor's scan lines as a terminal cursor: a start line with bit 5
// set hides it; the two-line underline (a quarter of a colour cell, less
// of a monochrome one) stays an underline, and anything taller, the half
// block included, is a block.
CursorLook CursorLookOf(const CursorStateRecord& cursor) {
  if ((cursor.startLine & 0x20) != 0) return CursorLook::Hidden;
  const int cellHeight = cursor.endLine >= 8 ? 14 : 8;
  const int height = cursor.endLine >= cursor.startLine ? cursor.endLine - cursor.startLine + 1 : 1;
  return height * 4 > cellHeight ? CursorLook::Block : CursorLook::Underline;
}

bool NamesXterm() {
  const char* type = std::getenv("TERM");
  return type != nullptr && std::strncmp(type, "xterm", 5) == 0;
}

void WriteToTerminal(const char* text) {
  if (text == nullptr) return;
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t written = write(STDOUT_FILENO, text, left);
    if (written <= 0) return;
    text += written;
    left -= static_cast<std::size_t>(written);
  }
}

// How the terminal takes a title: through its description's status line
// (tsl, fsl; tmux, urxvt), or as xterm does where TERM names xterm. A
// terminal without either (the Linux console, vt100) is sent none: it
// would show the sequence as text.
void LearnTitleSequences() {
  Terminal.titleStart = Terminal.titleEnd = Terminal.titleClear = nullptr;
  const char* toStatusLine = Capability("tsl");
  const char* fromStatusLine = Capability("fsl");
  if (tigetflag("hs") > 0 && toStatusLine != nullptr && fromStatusLine != nullptr) {
    Terminal.titleStart = toStatusLine;
    Terminal.titleEnd = fromStatusLine;
    Terminal.titleClear = Capability("dsl");
  } else if (NamesXterm()) {
    Terminal.titleStart = XtermTitleStart;
    Terminal.titleEnd = XtermTitleEnd;
  }
  Terminal.titleStack =
      Terminal.titleStart != nullptr && std::strncmp(Terminal.titleStart, "\033]", 2) == 0;
}

// Shows the title, keeping the one from before where the terminal can.
void ShowTitle() {
  if (Terminal.title.empty() || Terminal.titleStart == nullptr || Terminal.lost) return;
  if (!Terminal.titleShown && Terminal.titleStack) WriteToTerminal(PushTitle);
  WriteToTerminal(tiparm(Terminal.titleStart, 0));
  WriteToTerminal(TitleText(Terminal.title, Terminal.utf8).c_str());
  WriteToTerminal(Terminal.titleEnd);
  Terminal.titleShown = true;
}

void PutTitleBack() {
  if (!Terminal.titleShown) return;
  WriteToTerminal(Terminal.titleClear);
  if (Terminal.titleStack) WriteToTerminal(PopTitle);
  Terminal.titleShown = false;
}

void AskForEscPrefix() {
  if (!Terminal.asksForEscPrefix) return;
  WriteToTerminal(SaveEscPrefixModes);
  WriteToTerminal(SetEscPrefixModes);
}

void ShowCursorLook(CursorLook look) {
  if (look == Terminal.cursorLook) return;
  Terminal.cursorLook = look;
  if (look == CursorLook::Hidden) {
    curs_set(0);
    return;
  }
  if (Terminal.cursorStyle != nullptr) {
    // DECSCUSR: 1 a blinking block, 3 a blinking underline, as on the PC.
    curs_set(1);
    WriteToTerminal(tiparm(Terminal.cursorStyle, look == CursorLook::Block ? 1 : 3));
    Terminal.styleChanged = true;
  } else {
    curs_set(look == CursorLook::Block ? 2 : 1);
  }
}

// A terminal type without a description, or one that cannot address the
// screen (a "dumb" terminal): the program says so and ends, as it does
// without a terminal.
[[noreturn]] void CannotShowScreen(const char* reason) {
  Terminal.unusable = true;
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') {
    // Nothing names the terminal: that, not a type, is what to mend.
    std::fprintf(stderr,
                 "quentaro: TERM is %s; the screen cannot be shown (set TERM to the "
                 "terminal's type, such as xterm)\n",
                 type == nullptr ? "not set" : "empty");
  } else {
    std::fprintf(stderr, "quentaro: the terminal type \"%s\" %s; the screen cannot be shown\n",
                 EscapeControlBytes(type).c_str(), reason);
  }
  Halt(1);
}

// No descriptor left to read the terminal's description with: the program
// ends with the status of DOS's "Too many open files".
[[noreturn]] void CannotShowScreenWithoutDescriptors() {
  Terminal.unusable = true;
  std::fputs("quentaro: too many open files; the screen cannot be shown\n", stderr);
  Halt(TooManyOpenFilesStatus);
}

}  // namespace

void KeepDescriptorForTakeOver() {
  // Without a terminal nothing is ever shown.
  if (KeptDescriptor < 0 && HasTerminal()) {
    KeptDescriptor = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  }
}

bool TakeOverTerminal() {
  if (Terminal.takenOver) return true;
  if (Terminal.unusable) return false;
  if (!HasTerminal() || tcgetattr(STDIN_FILENO, &Terminal.shellModes) != 0) {
    Terminal.unusable = true;
    return false;
  }
  GiveBackKeptDescriptor();  // the locale and the description are read now
  Terminal.utf8 = LocaleIsUtf8();
  if (!Terminal.utf8) LearnLocaleCharacters();
  InstallTerminalSignalHandlers();  // before ncurses, which keeps handlers it finds
  const sigset_t before = HoldEverySignal();
  Terminal.screen = OpenScreenKeepingSigint();
  if (Terminal.screen == nullptr) {
    LetSignalsIn(before);
    if (OutOfDescriptors()) CannotShowScreenWithoutDescriptors();
    CannotShowScreen("is not known");
  }
  set_term(Terminal.screen);
  if (Capability("cup") == nullptr) {
    endwin();
    tcsetattr(STDIN_FILENO, TCSADRAIN, &Terminal.shellModes);
    LetSignalsIn(before);
    CannotShowScreen("cannot place the cursor");
  }
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);  // the key decoder reads the bytes itself
  SetRawMode();
  def_prog_mode();

  Terminal.monochrome = MonochromeTerminal() || !has_colors();
  if (!Terminal.monochrome && start_color() == OK) {
    PaletteFacts facts = LoadedPaletteFacts();
    facts.colours = std::min(facts.colours, COLORS);
    facts.colourPairs = std::min(facts.colourPairs, COLOR_PAIRS);
    Terminal.palette = ChoosePalette(facts);
    Terminal.paletteColours = facts.paletteColours;
    Terminal.monochrome = Terminal.palette == PaletteKind::Monochrome;
    if (!Terminal.monochrome) SetUpColourPairs();
  } else {
    Terminal.monochrome = true;
  }
  Terminal.cursorStyle = Capability("Ss");
  Terminal.cursorStyleReset = Terminal.cursorStyle != nullptr ? Capability("Se") : nullptr;
  if (Terminal.cursorStyle != nullptr && Terminal.cursorStyleReset == nullptr) {
    Terminal.cursorStyleReset = "\033[0 q";
  }
  Terminal.asksForEscPrefix = NamesXterm();
  AskForEscPrefix();
  LearnTitleSequences();
  Terminal.titleShown = false;
  ShowTitle();
  PrepareRestoreBytes();
  SignalShellModes = Terminal.shellModes;
  Terminal.cursorLook = CursorLook::Unknown;
  Terminal.shownValid = false;
  Terminal.takenOver = true;
  TerminalActive = 1;
  TerminalInUse = 1;
  LetSignalsIn(before);
  return true;
}

bool TerminalTakenOver() {
  return Terminal.takenOver;
}

std::uint8_t TerminalEraseCharacter() {
  return static_cast<std::uint8_t>(Terminal.shellModes.c_cc[VERASE]);
}

bool TerminalUsesUtf8() {
  return Terminal.utf8;
}

const char32_t* TerminalLocaleCharacters() {
  return Terminal.localeCharactersKnown ? Terminal.localeCharacters : nullptr;
}

void PresentScreen() {
  if (!TakeOverTerminal() || Terminal.lost) return;
  int rows = 0, columns = 0;
  getmaxyx(stdscr, rows, columns);
  const CursorStateRecord cursor = CursorState;
  const CursorPlace place{cursor.row, CursorLookOf(cursor) != CursorLook::Hidden};
  const RowView view = ChooseRowView(VideoMemory, rows, columns, place);

  // The cursor's cell on the terminal: the terminal row of its PC row.
  const int cursorRow = view.TerminalRowOf(cursor.row);
  const bool cursorShown = cursorRow >= 0 && cursor.column >= 0 && cursor.column < view.columns;
  CursorLook look = cursorShown ? CursorLookOf(cursor) : CursorLook::Hidden;

  // The copy of what is shown is kept by terminal row, so a view that moves
  // by a row sends only the cells that differ from what is already there.
  for (int row = 0; row < view.rows; ++row) {
    const std::uint8_t* source = VideoMemory + view.pcRows[row] * ScreenBytesPerRow;
    std::uint8_t* shown = Terminal.shown + row * ScreenBytesPerRow;
    for (int column = 0; column < view.columns; ++column) {
      const std::uint8_t character = source[column * 2];
      const std::uint8_t attribute = source[column * 2 + 1];
      const bool underCursor =
          look != CursorLook::Hidden && row == cursorRow && column == cursor.column;
      const std::uint8_t drawn =
          DrawnAttribute(character, attribute, column > 0 ? shown[column * 2 - 1] : -1, underCursor,
                         Terminal.monochrome);
      if (Terminal.shownValid && shown[column * 2] == character && shown[column * 2 + 1] == drawn) {
        continue;
      }
      DrawCell(row, column, character, drawn);
      shown[column * 2] = character;
      shown[column * 2 + 1] = drawn;
    }
  }
  if (!view.note.empty() && !Terminal.shownValid) DrawSmallWindowNote(view.note, rows, columns);
  Terminal.shownValid = true;
  if (look != CursorLook::Hidden) wmove(stdscr, cursorRow, cursor.column);
  wnoutrefresh(stdscr);
  doupdate();
  ShowCursorLook(look);
}

void FollowWindowSize() {
  if (!Terminal.takenOver) return;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    // resize_term, not resizeterm: the whole screen is drawn again anyway.
    resize_term(size.ws_row, size.ws_col);
  }
  werase(stdscr);
  clearok(curscr, TRUE);
  Terminal.shownValid = false;
}

void ResumeTerminal() {
  if (!Terminal.takenOver || Terminal.lost) return;
  const sigset_t before = HoldEverySignal();
  reset_prog_mode();
  tcsetattr(STDIN_FILENO, TCSADRAIN, &Terminal.programModes);
  WriteToTerminal(Capability("smcup"));
  AskForEscPrefix();
  Terminal.titleShown = false;  // the stop put the title from before back
  ShowTitle();
  TerminalActive = 1;
  // The stop gave the terminal its normal cursor behind curses' back: tell
  // curses so, and the next PresentScreen sets the program's look again.
  curs_set(1);
  Terminal.cursorLook = CursorLook::Unknown;
  FollowWindowSize();  // it may have changed while the program was stopped
  LetSignalsIn(before);
}

void MarkTerminalLost() {
  Terminal.lost = true;
}

void RingTerminalBell() {
  if (Terminal.takenOver) {
    if (!Terminal.lost) beep();
  } else if (HasTerminal()) {
    WriteToTerminal("\a");
  }
}

void RestoreTerminal() {
  ConsoleSpeakerOff();
  if (!Terminal.takenOver) return;
  const sigset_t before = HoldEverySignal();
  // A terminal reported lost may still be there (a hang-up sent by kill):
  // it gets its modes back all the same. On one that has gone away the
  // writes fail at once, and nothing waits for output to drain.
  if (Terminal.styleChanged) WriteToTerminal(Terminal.cursorStyleReset);
  if (Terminal.asksForEscPrefix) WriteToTerminal(RestoreEscPrefixModes);
  PutTitleBack();
  endwin();
  tcsetattr(STDIN_FILENO, Terminal.lost ? TCSANOW : TCSADRAIN, &Terminal.shellModes);
  Terminal.takenOver = false;
  TerminalActive = 0;
  TerminalInUse = 0;
  Terminal.unusable = true;  // no second take-over while the program ends
  LetSignalsIn(before);
}

void SetHostTerminalTitle(std::string_view title) {
  const sigset_t before = HoldEverySignal();
  Terminal.title = std::string(title);
  if (Terminal.takenOver) {
    ShowTitle();
    PrepareRestoreBytes();
  }
  LetSignalsIn(before);
}

bool TerminalInUseFromSignal() {
  return TerminalInUse != 0;
}

void RestoreTerminalFromSignal() {
  ConsoleSpeakerOffFromSignal();
  if (TerminalActive == 0) return;
  TerminalActive = 0;
  std::size_t written = 0;
  while (written < RestoreLength) {
    const ssize_t n = write(STDOUT_FILENO, RestoreBytes + written, RestoreLength - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &SignalShellModes);
}

}  // namespace quentaro::platform
