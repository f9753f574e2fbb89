// The test double of the screen-and-keyboard platform: an in-memory screen
// (the real cell buffer), a scripted keyboard, a recorded speaker, a settable
// clock and settable video answers. Reset() installs it and puts every
// screen, keyboard, field-editor and probe variable back to its start value.
//
//   fake::PushKeys("abc");            // typed ahead, waiting in the buffer
//   fake::PushKey(fake::key::F1);     // any BIOS key word
//   fake::PushLaterKeys("Y");         // typed only once the program waits
//   EXPECT_EQ(fake::Screen().Row(3).substr(0, 5), "Hello");
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bios_keys.h"
#include "platform/machine.h"

namespace quentaro::fake {

// ---- Set-up ---------------------------------------------------------------

// Installs the double into platform::Video, Keyboard and Machine, blanks the
// screen (spaces in 0x07) and resets every module variable of the screen and
// keyboard, the field editor, the probes and the calendar to its start value;
// the exit chain is emptied. InitScreen is not run.
void Reset();

// Puts back the platform services that were there before the first Reset and
// the start values of the module variables; tests end with it so that tests
// of other modules find the platform as the program starts it.
void Restore();

// Forgets the recorded tones, sound patterns, delays, interrupt calls, keys
// read and video modes set, so a test can look at what one step did.
void ClearRecords();

// The command tail that SwitchPresent reads (" /BW /NOS").
void SetCommandTail(std::string_view tail);

// ---- Keys -----------------------------------------------------------------

// BIOS key words (platform/bios_keys.h), and the words of typed characters.
namespace key {
using namespace ::quentaro::key;
// Ctrl+letter: the letter's scan code with the control character.
std::uint16_t Ctrl(char letter);
// Alt+letter: the letter's scan code with character 0.
std::uint16_t Alt(char letter);
// The word a PC keyboard gives for a plain character ('a' is 0x1E61).
std::uint16_t Char(char ch);
}  // namespace key

// Keys waiting in the keyboard buffer (KeyWaiting sees them).
void PushKey(std::uint16_t word);
void PushKeys(std::string_view chars);
void PushScan(std::uint8_t scan);  // an extended key: character 0
void PushKeyWords(const std::vector<std::uint16_t>& words);

// Keys the user types only once the program waits for one: the blocking read
// takes them when the buffer is empty, but KeyWaiting never sees them, so
// FlushKeys cannot throw them away.
void PushLaterKey(std::uint16_t word);
void PushLaterKeys(std::string_view chars);

// The key read when the script has run out (Esc unless set). After 10,000
// such reads the test program stops with a message, so no test hangs.
void SetFallbackKey(std::uint16_t word);
int FallbackReads();
// Keys still in the buffer and still to come.
std::size_t KeysLeft();
// Forgets every key still in the buffer and still to come.
void ClearKeys();
// Every word the blocking read returned, in order.
const std::vector<std::uint16_t>& KeysRead();

void SetShiftFlags(std::uint8_t flags);
std::uint8_t ShiftFlags();

// ---- Screen ---------------------------------------------------------------

struct Cell {
  char ch;
  std::uint8_t attr;
};

// A view of the cell buffer, screen-absolute.
struct ScreenView {
  std::string Row(int row) const;                        // 80 characters
  std::string Text(int row, int col, int length) const;  // part of a row
  std::vector<std::uint8_t> Attrs(int row) const;        // 80 attributes
  std::vector<std::uint8_t> Attrs(int row, int col, int length) const;
  Cell At(int row, int col) const;
  std::string Dump(int rows = 25) const;  // every row, numbered, for failure messages
};
ScreenView Screen();

std::string ScreenRowText(int row);
std::vector<std::uint8_t> ScreenRowAttrs(int row);
Cell CellAt(int row, int col);
char CharAt(int row, int col);
std::uint8_t AttrAt(int row, int col);

// Writes straight into the buffer (to set up a screen), no inline codes.
void PutText(int row, int col, std::string_view text, std::uint8_t attr);
void FillScreen(char ch, std::uint8_t attr);

// ---- Video answers --------------------------------------------------------

void SetVideoMode(std::uint8_t mode, std::uint8_t columns = 80);
// A mode the program asked for with SetVideoMode, in order.
const std::vector<std::uint8_t>& VideoModesSet();
// No answer at all, or an answer with its mode indicator and row count.
void SetEgaInfo(bool answers, std::uint8_t modeIndicator = 0, std::uint8_t rowsMinusOne = 24);
void SetStartupAttribute(std::uint8_t attr);

void SetCursorPosition(int row, int col);
int CursorRow();
int CursorCol();
// Calls of the cursor scan-line service, and the lines last set.
int CursorScanLineCalls();
std::uint8_t CursorStartLine();
std::uint8_t CursorEndLine();

// ---- Machine --------------------------------------------------------------

// DESQview answers the presence test, plays tones and gives a shadow buffer.
void SetDesqview(bool present, std::uint16_t shadowSegment = 0xB900);
// AL of the Windows multiplex answer (0 = no Windows).
void SetWindowsAnswer(std::uint8_t al);
// AL of the restart guard (DOS DFh); non-zero vetoes the restart.
void SetRestartAnswer(std::uint8_t al);
// The warm-boot flag of every restart the program made (the double returns).
const std::vector<std::uint16_t>& Restarts();

struct InterruptCall {
  std::uint8_t number;
  platform::Registers registers;  // as the program passed them
};
const std::vector<InterruptCall>& Interrupts();
// How many calls of interrupt number with AX = ax.
int InterruptCount(std::uint8_t number, std::uint16_t ax);

struct Tone {
  std::uint16_t frequency;
  std::uint32_t milliseconds;
  bool throughDesqview;
  int pattern;  // count of BeginSoundPattern calls when the tone began
};
const std::vector<Tone>& Tones();
// How often BeginSoundPattern was called.
int SoundPatterns();
bool SpeakerIsOn();

// The fake clock: Delay advances it.
std::uint32_t NowMilliseconds();
void SetNowMilliseconds(std::uint32_t ms);
const std::vector<std::uint16_t>& Delays();
std::uint32_t TotalDelay();

// The handler the program installed on Ctrl+Break, or null.
void (*BreakHandler())();

// ---- Calendar -------------------------------------------------------------

// The date the calendar reads as today (starts as 4 January 1993).
void SetToday(std::uint16_t year, std::uint8_t month, std::uint8_t day);

}  // namespace quentaro::fake

namespace quentaro {

// Resets the double and runs InitScreen, as the program's start-up leaves
// the screen; boxes are drawn and wait for keys, as on a terminal. Every
// test starts from there and ends with fake::Restore().
class FakePlatformTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace quentaro
