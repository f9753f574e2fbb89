// A small program of the terminal tests: the host backend on a real
// terminal, without the rest of the program. It draws a screen in colours
// with frame glyphs, shows every key it reads as "KEY ssch" (scan code and
// character in hexadecimal), and ends on a chosen key. Alt+H hides the
// cursor, Alt+B makes it a block and Alt+N an underline again. A test script drives
// it inside tmux and reads the pane back.
//
//   terminal_probe [--end XXXX] [--pid FILE] [--edit] [--delay] [--display]
//                  [--paste] [--flush] [--exit-file FILE] [--hang-up]
//                  [--field-width N]
//
//   --end XXXX  the key word that ends the run (default 4400, F10)
//   --pid FILE  writes the process id there before the first wait
//   --edit      runs the field editor on "HELLO" first and shows its result
//   --field-width N  with --edit: an empty field of N cells (at most 74)
//               instead, which ends when it is full
//   --delay     a 300 ms delay before the first key read (the screen shows)
//   --display   only asks the display questions, prints the answers and
//               ends without waiting: the terminal must stay untouched
//   --paste     first takes typed characters into rows 15 to 24 (22 to 24
//               after --edit) until Enter, then shows "PASTED n" (n
//               characters) and goes on as usual
//   --flush     waits a second, then throws away the keys typed ahead as a
//               question does before it waits, and shows "FLUSHED"
//   --exit-file FILE  an exit hook writes "EXIT HOOK RAN" there at the end
//   --hang-up   with --display: sends itself SIGHUP after the answers, as a
//               command-line run that loses its terminal
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/bios_keyboard.h"
#include "platform/host/process/backend.h"
#include "platform/machine.h"
#include "platform/program.h"
#include "platform/video.h"
#include "screen/display.h"
#include "screen/field_editor.h"
#include "screen/keyboard.h"

namespace {

using namespace quentaro;

constexpr int HistoryTop = 14;
constexpr int HistoryRows = 9;

void Put(int row, int column, std::string_view text, std::uint8_t attribute) {
  for (const char ch : text) {
    if (column >= 80) break;
    std::uint8_t* cell = platform::VideoMemory + row * platform::ScreenBytesPerRow + column * 2;
    cell[0] = static_cast<std::uint8_t>(ch);
    cell[1] = attribute;
    ++column;
  }
}

void Fill(int row, std::uint8_t attribute) {
  for (int column = 0; column < 80; ++column) Put(row, column, " ", attribute);
}

std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

void DrawScreen() {
  for (int row = 0; row < 25; ++row) Fill(row, 0x07);
  Fill(0, 0x1F);
  Put(0, 2, "QUENTARO TERMINAL PROBE", 0x1F);
  // A double frame of code page 437 glyphs: corners C9 BB C8 BC, lines CD BA.
  Put(2, 0, "\xC9", 0x0E);
  for (int column = 1; column < 39; ++column) Put(2, column, "\xCD", 0x0E);
  Put(2, 39, "\xBB", 0x0E);
  for (int row = 3; row < 12; ++row) {
    Put(row, 0, "\xBA", 0x0E);
    Put(row, 39, "\xBA", 0x0E);
  }
  Put(12, 0, "\xC8", 0x0E);
  for (int column = 1; column < 39; ++column) Put(12, column, "\xCD", 0x0E);
  Put(12, 39, "\xBC", 0x0E);
  // Every colour: foregrounds across, backgrounds down.
  for (int background = 0; background < 8; ++background) {
    for (int foreground = 0; foreground < 16; ++foreground) {
      Put(3 + background, 2 + foreground * 2, "Ab",
          static_cast<std::uint8_t>(background << 4 | foreground));
    }
  }
  Put(3, 42, "BLINK", 0x8C);
  Put(4, 42, "GLYPHS \x10\x11\x18\x19\x1A\x1B \xB0\xB1\xB2\xDB \x82\x9C", 0x07);
  Put(6, 42, "Keys are shown below.", 0x07);
  Put(HistoryTop - 1, 0, "LAST KEY ----", 0x0F);
}

void ShowKey(std::uint16_t key) {
  // The newest key on top; the older ones move down.
  std::memmove(platform::VideoMemory + (HistoryTop + 1) * platform::ScreenBytesPerRow,
               platform::VideoMemory + HistoryTop * platform::ScreenBytesPerRow,
               (HistoryRows - 1) * platform::ScreenBytesPerRow);
  Fill(HistoryTop, 0x07);
  Put(HistoryTop, 0, "KEY " + Hex(key), 0x0A);
  Put(HistoryTop - 1, 0, "LAST KEY " + Hex(key), 0x0F);
  platform::Video.SetCursorPosition(HistoryTop - 1, 13);
}

void RunFieldEditor(int width) {
  InitScreen();
  CountedString<74> text(width > 0 ? "" : "HELLO");
  if (width <= 0 || width > 74) width = 20;
  Put(20, 0, "EDIT:", 0x07);
  SetCursorShape(CursorUnderline);
  FieldExitCode = 5;
  EditField(20, 6, width, text, "", false);
  SetCursorShape(CursorUnderline);
  Put(21, 0, "RESULT [" + text.Str() + "] EXIT " + std::to_string(FieldExitCode), 0x0F);
}

// Every character typed goes on the next free cell of rows 15 to 24, in
// the order it came; Enter ends the text.
void TakePastedText(int textTop) {
  const int textCells = (25 - textTop) * 80;
  int count = 0;
  for (;;) {
    const std::uint16_t key = platform::Keyboard.ReadKeyWord();
    if (key == 0x1C0D) break;
    if (count < textCells) {
      const char character[2] = {static_cast<char>(key & 0xFF), '\0'};
      Put(textTop + count / 80, count % 80, character, 0x07);
    }
    ++count;
  }
  Put(HistoryTop - 1, 20, "PASTED " + std::to_string(count), 0x0F);
}

void FlushTypedAhead() {
  InitScreen();  // FlushKeys obeys the switches read here
  platform::Machine.Delay(1000);
  FlushKeys();
  Put(HistoryTop - 1, 20, "FLUSHED", 0x0F);
}

void IgnoreBreak() {}

const char* ExitFile = nullptr;
platform::ExitProcedure PreviousExitProc = nullptr;

void WriteExitFile() {
  platform::ExitProc = PreviousExitProc;
  if (FILE* file = std::fopen(ExitFile, "w")) {
    std::fputs("EXIT HOOK RAN\n", file);
    std::fclose(file);
  }
}

}  // namespace

int main(int argc, char** argv) {
  unsigned endKey = 0x4400;
  const char* pidFile = nullptr;
  bool edit = false, delay = false, display = false, paste = false, flush = false;
  bool hangUp = false;
  int fieldWidth = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--end") == 0 && i + 1 < argc) {
      endKey = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 16));
    } else if (std::strcmp(argv[i], "--pid") == 0 && i + 1 < argc) {
      pidFile = argv[++i];
    } else if (std::strcmp(argv[i], "--edit") == 0) {
      edit = true;
    } else if (std::strcmp(argv[i], "--delay") == 0) {
      delay = true;
    } else if (std::strcmp(argv[i], "--display") == 0) {
      display = true;
    } else if (std::strcmp(argv[i], "--paste") == 0) {
      paste = true;
    } else if (std::strcmp(argv[i], "--flush") == 0) {
      flush = true;
    } else if (std::strcmp(argv[i], "--exit-file") == 0 && i + 1 < argc) {
      ExitFile = argv[++i];
    } else if (std::strcmp(argv[i], "--field-width") == 0 && i + 1 < argc) {
      fieldWidth = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--hang-up") == 0) {
      hangUp = true;
    }
  }

  platform::InstallHostBackend();
  platform::Machine.InstallBreakHandler(IgnoreBreak);
  if (ExitFile != nullptr) {
    PreviousExitProc = platform::ExitProc;
    platform::ExitProc = WriteExitFile;
  }
  if (display) {
    std::uint8_t columns = 0, indicator = 0;
    const unsigned mode = platform::Video.GetVideoMode(columns);
    const bool ega = platform::Video.GetEgaInfo(indicator);
    std::printf("MODE %u COLUMNS %u EGA %d INDICATOR %u ROWS %u\n", mode, columns, ega ? 1 : 0,
                indicator, platform::Video.GetRowsMinusOne() + 1u);
    std::fflush(stdout);
    DrawScreen();  // into the cell buffer only: nothing waits, so nothing shows
    if (hangUp) std::raise(SIGHUP);
    platform::Halt(0);
  }

  DrawScreen();
  platform::Video.SetCursorScanLines(6, 7);
  platform::Video.SetCursorPosition(HistoryTop - 1, 13);
  if (pidFile != nullptr) {
    if (FILE* file = std::fopen(pidFile, "w")) {
      std::fprintf(file, "%d\n", static_cast<int>(getpid()));
      std::fclose(file);
    }
  }
  if (delay) platform::Machine.Delay(300);
  if (edit) RunFieldEditor(fieldWidth);
  if (paste) TakePastedText(edit ? 22 : 15);
  if (flush) FlushTypedAhead();
  for (;;) {
    const std::uint16_t key = platform::Keyboard.ReadKeyWord();
    ShowKey(key);
    if (key == endKey) break;
    // Alt+H hides the cursor, Alt+B makes it a block, Alt+N an underline.
    if (key == 0x2300) platform::Video.SetCursorScanLines(0x20, 0x00);
    if (key == 0x3000) platform::Video.SetCursorScanLines(0, 7);
    if (key == 0x3100) platform::Video.SetCursorScanLines(6, 7);
  }
  platform::Halt(0);
}
