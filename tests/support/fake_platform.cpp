/*
 * Stands in for the program's keyboard, video, machine and date services, so that tests can script
 * the input and look at what came of it. Reset points the platform's service tables at the Fake
 * functions, which take their answers from State and record calls there; the functions open to
 * tests set and read that same object. Screen cells and the cursor are kept outside it, in
 * platform::ScreenBuffer and platform::CursorState. Reset replaces State whole, so anything a test
 * scripts has to come after it.
 */
#include "support/fake_platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/bios_keyboard.h"
#include "platform/environment.h"
#include "platform/program.h"
#include "platform/video.h"
#include "screen/display.h"
#include "screen/field_editor.h"
#include "screen/keyboard.h"
#include "screen/writer.h"
#include "services/calendar.h"
#include "services/probes.h"
#include "services/switches.h"

namespace quentaro::fake {

namespace {

// The count is raised before it is compared with this limit, so 10,000 fallback keys are handed
// out and the next read aborts.
constexpr int FallbackLimit = 10000;

// The initializers here are the start values of the double: Reset assigns a fresh FakeState, so a
// new field needs its default here and no line in Reset.
struct FakeState {
  // Keyboard
  std::deque<std::uint16_t> buffer;
  // Kept apart from buffer because FakeKeyWaiting looks at buffer alone; moving these keys there
  // would make them visible as type-ahead.
  std::deque<std::uint16_t> later;
  std::uint16_t fallbackKey = key::Esc;
  int fallbackReads = 0;
  std::vector<std::uint16_t> keysRead;
  std::uint8_t shiftFlags = 0;
  // Video
  std::uint8_t videoMode = 3;
  std::uint8_t videoColumns = 80;
  std::vector<std::uint8_t> videoModesSet;
  bool egaAnswers = false;
  std::uint8_t egaModeIndicator = 0;
  std::uint8_t rowsMinusOne = 24;
  std::uint8_t startupAttribute = 0x07;
  int scanLineCalls = 0;
  // Machine
  bool desqview = false;
  std::uint16_t shadowSegment = 0xB900;
  std::uint8_t windowsAnswer = 0x00;
  std::uint8_t restartAnswer = 0x01;
  std::vector<std::uint16_t> restarts;  // boot flags of the restarts asked for
  std::vector<InterruptCall> interrupts;
  std::vector<Tone> tones;
  int patterns = 0;
  bool speakerOn = false;
  std::uint16_t speakerFrequency = 0;
  // Clock reading at the moment the current tone began; it has meaning only while speakerOn is
  // true.
  std::uint32_t speakerSince = 0;
  std::uint32_t now = 0;
  std::vector<std::uint16_t> delays;
  void (*breakHandler)() = nullptr;
  // Calendar
  std::uint16_t year = 1993;
  std::uint8_t month = 1;
  std::uint8_t day = 4;
};

FakeState State;

// The services found before the double was first installed.
struct OriginalServices {
  // Set once and not cleared by Reset, because a later Reset would find the fakes installed and
  // save those as the originals.
  bool saved = false;
  platform::KeyboardServices keyboard{};
  platform::MachineServices machine{};
};
OriginalServices Originals;

// ---- Keyboard services ----

std::uint16_t FakeReadKeyWord() {
  // Typed-ahead keys go first, then the later ones, then the fallback key. A key pushed into the
  // buffer therefore overtakes later keys that were queued before it.
  std::uint16_t word = 0;
  if (!State.buffer.empty()) {
    word = State.buffer.front();
    State.buffer.pop_front();
  } else if (!State.later.empty()) {
    word = State.later.front();
    State.later.pop_front();
  } else {
    if (++State.fallbackReads > FallbackLimit) {
      std::fprintf(stderr,
                   "fake keyboard: the key script ran out and the program kept reading "
                   "(%d fallback keys); push the keys the test means to type\n",
                   FallbackLimit);
      // Ends the whole test process, not just the running test, since the code under test may be
      // in a loop that a failed expectation would not leave.
      std::abort();
    }
    word = State.fallbackKey;
  }
  // Fallback keys are recorded as well, so KeysRead can be longer than the script.
  State.keysRead.push_back(word);
  return word;
}

bool FakeKeyWaiting() {
  return !State.buffer.empty();
}
std::uint8_t FakeGetShiftFlags() {
  return State.shiftFlags;
}
void FakeSetShiftFlags(std::uint8_t flags) {
  State.shiftFlags = flags;
}

// ---- Video services ----

std::uint8_t FakeGetVideoMode(std::uint8_t& columns) {
  columns = State.videoColumns;
  return State.videoMode;
}

void FakeSetVideoMode(std::uint8_t mode) {
  State.videoModesSet.push_back(mode);
  State.videoMode = mode;
  // Modes 0 and 1 are the 40-column text modes; any other mode answers 80 columns.
  State.videoColumns = (mode == 0 || mode == 1) ? 40 : 80;
}

bool FakeGetEgaInfo(std::uint8_t& modeIndicator) {
  // With no answer modeIndicator is left untouched, so the caller's own value stays in it.
  if (!State.egaAnswers) return false;
  modeIndicator = State.egaModeIndicator;
  return true;
}

std::uint8_t FakeGetRowsMinusOne() {
  return State.rowsMinusOne;
}
std::uint8_t FakeGetStartupAttribute() {
  return State.startupAttribute;
}

void FakeSetCursorPosition(int row, int col) {
  platform::CursorState.row = row;
  platform::CursorState.column = col;
}

void FakeGetCursorPosition(int& row, int& col) {
  row = platform::CursorState.row;
  col = platform::CursorState.column;
}

void FakeSetCursorScanLines(std::uint8_t start, std::uint8_t end) {
  ++State.scanLineCalls;
  platform::CursorState.startLine = start;
  platform::CursorState.endLine = end;
}

// ---- Machine services ----

std::uint8_t High(std::uint16_t word) {
  return static_cast<std::uint8_t>(word >> 8);
}

// Replaces the low byte and keeps AH: AX 0x2B01 with an answer of 0xFF becomes 0x2BFF.
void SetAl(platform::Registers& r, std::uint8_t al) {
  r.ax = static_cast<std::uint16_t>((r.ax & 0xFF00) | al);
}

void FakeInterrupt(std::uint8_t number, platform::Registers& r) {
  // The copy is taken before any answer is written, so the record holds the registers as passed.
  // InterruptCount depends on this, as it compares AX with the value of the request.
  State.interrupts.push_back({number, r});
  // Calls that match no branch are recorded and return with their registers unchanged. Two of the
  // branches also need DESQview to be present, so without it a shadow buffer request gets its own
  // ES:DI back.
  if (number == 0x21 && r.ax == 0x2B01) {
    SetAl(r, State.desqview ? 0x00 : 0xFF);
  } else if (number == 0x2F && r.ax == 0x1600) {
    SetAl(r, State.windowsAnswer);
  } else if (number == 0x21 && High(r.ax) == 0xDF) {
    SetAl(r, State.restartAnswer);
  } else if (number == 0x10 && High(r.ax) == 0xFE && State.desqview) {
    r.es = State.shadowSegment;
    r.di = 0;
  } else if (number == 0x15 && r.ax == 0x1019 && State.desqview) {
    // The length comes from the call itself, CX times 55 milliseconds, so 4 gives 220. The tone is
    // recorded at once, without touching the clock or the speaker state.
    State.tones.push_back({r.bx, static_cast<std::uint32_t>(r.cx) * 55u, true, State.patterns});
  }
}

void FakeWarmRestart(std::uint16_t bootFlag) {
  State.restarts.push_back(bootFlag);
}

// A speaker tone enters the record only when it ends, because its length is the clock now less the
// clock at its start: begun at 100 and ended at 350, it is recorded as 250 milliseconds. One still
// sounding is not yet in Tones. With the speaker off nothing happens, so repeated switching off
// adds no entries.
void EndTone() {
  if (!State.speakerOn) return;
  State.tones.push_back(
      {State.speakerFrequency, State.now - State.speakerSince, false, State.patterns});
  State.speakerOn = false;
}

void FakeSpeakerOn(std::uint16_t frequency) {
  // Has to run before the fields below are overwritten, since it records the previous tone from
  // them; a change of frequency without switching off thus gives two tones.
  EndTone();
  State.speakerOn = true;
  State.speakerFrequency = frequency;
  State.speakerSince = State.now;
}

void FakeSpeakerOff() {
  EndTone();
}

void FakeDelay(std::uint16_t milliseconds) {
  State.delays.push_back(milliseconds);
  // No real time passes; moving the clock is what gives speaker tones their length.
  State.now += milliseconds;
}

void FakeInstallBreakHandler(void (*handler)()) {
  State.breakHandler = handler;
}
void FakeBeginSoundPattern() {
  ++State.patterns;
}

// ---- Calendar ----

void FakeCurrentDate(std::uint16_t& year, std::uint8_t& month, std::uint8_t& day) {
  year = State.year;
  month = State.month;
  day = State.day;
}

// ---- Module variables ----

void ResetHotKeyChain() {
  while (HotKeyChain != nullptr) {
    // The link is read before the node is deleted, as it cannot be read afterwards. Nodes are
    // freed with delete, so those still in the chain at a reset must have come from new.
    HotKeyNode* next = HotKeyChain->next;
    delete HotKeyChain;
    HotKeyChain = next;
  }
}

// These variables belong to the program's modules and not to State, so a fresh State does not
// touch them. One that is left out here carries its value from one test into the next.
void ResetModuleVariables() {
  // System services and calendar
  DesqviewPresent = false;
  WindowsEnhanced = false;
  CommandTail = "";
  ReadCurrentDate = FakeCurrentDate;
  // Screen writer
  DisplayKind = Color;
  ScreenRows = 25;
  std::memset(Palette, 0, sizeof Palette);
  CurrentAttr = 0x07;
  OutputRegion = {0, 0, 25, ScreenColumns};
  RememberedCursorShape = CursorUnderline;
  std::memset(OutputStateRing, 0, sizeof OutputStateRing);
  OutputStateIndex = 0;
  std::memset(MessageLineSave, 0, sizeof MessageLineSave);
  // Keyboard and sound
  ResetHotKeyChain();
  LastKeyScan = 0;
  LastKeyChar = 0;
  WindowDepth = 0;
  HelpContext = 0;
  SoundOff = false;
  FlushTypeAhead = true;
  // Display setup
  ClearOnExit = true;
  ScreenSegment = ColourSegment;
  ScreenOffset = 0;
  // Field editor
  FieldExitCode = 0;
  FieldEntryCode = 0;
  FieldChanged = false;
  AnyFieldChanged = false;
  AutoAdvance = true;
  // End of the program
  platform::ExitProc = nullptr;
  platform::ExitCode = 0;
  platform::ErrorAddressSet = false;
}

// Each row string holds plain and shifted characters in pairs, so the position halved is the
// distance from the row's first scan code. 'S' is at position 3 of the third row: 3 / 2 is 1, and
// 0x1E + 1 gives 0x1F, the same as for 's'. Characters found neither in the rows nor in the switch
// give 0.
std::uint8_t ScanCodeOf(char ch) {
  static const char* const Rows[] = {
      // Scan codes 0x02..0x0D, 0x10..0x1B, 0x1E..0x29, 0x2B..0x35, in pairs of plain and shifted.
      "1!2@3#4$5%6^7&8*9(0)-_=+", "qQwWeErRtTyYuUiIoOpP[{]}", "aAsSdDfFgGhHjJkKlL;:'\"`~",
      "\\|zZxXcCvVbBnNmM,<.>/?"};
  static const std::uint8_t FirstScan[] = {0x02, 0x10, 0x1E, 0x2B};
  for (int r = 0; r < 4; ++r) {
    const char* p = std::strchr(Rows[r], ch);
    // strchr also finds the terminating zero, so without the test for '\0' that character would
    // get a scan code from the end of the first row.
    if (ch != '\0' && p != nullptr) {
      return static_cast<std::uint8_t>(FirstScan[r] + (p - Rows[r]) / 2);
    }
  }
  switch (ch) {
    case ' ':
      return ScanSpace;
    case 13:
      return ScanEnter;
    case 9:
      return ScanTab;
    case 8:
      return ScanBackspace;
    case 27:
      return ScanEsc;
    default:
      return 0;
  }
}

}  // namespace

// ---- Set-up ----

void Reset() {
  if (!Originals.saved) {
    Originals.keyboard = platform::Keyboard;
    Originals.machine = platform::Machine;
    Originals.saved = true;
  }
  // Comes before the assignments below, so that the fake video table is what remains in
  // platform::Video.
  platform::ResetVideo();
  State = FakeState{};
  platform::Video = {FakeGetVideoMode,      FakeSetVideoMode,        FakeGetEgaInfo,
                     FakeGetRowsMinusOne,   FakeGetStartupAttribute, FakeSetCursorPosition,
                     FakeGetCursorPosition, FakeSetCursorScanLines};
  platform::Keyboard = {FakeReadKeyWord, FakeKeyWaiting, FakeGetShiftFlags, FakeSetShiftFlags};
  platform::Machine = {FakeInterrupt,           FakeSpeakerOn,         FakeSpeakerOff, FakeDelay,
                       FakeInstallBreakHandler, FakeBeginSoundPattern, FakeWarmRestart};
  ResetModuleVariables();
}

void Restore() {
  // Saves the services first if no Reset has run yet, so the copies put back below are filled in
  // either case.
  Reset();
  platform::ResetVideo();
  if (Originals.saved) {
    platform::Keyboard = Originals.keyboard;
    platform::Machine = Originals.machine;
  }
  // Needed because the Reset above has pointed the date at the fake calendar.
  ReadCurrentDate = platform::GetCurrentDate;
}

// Clears records only: the scripted answers, the keys still queued, the clock and a tone still
// sounding stay. The restarts, the fallback count and the cursor scan-line count are kept too.
void ClearRecords() {
  State.tones.clear();
  State.patterns = 0;
  State.delays.clear();
  State.interrupts.clear();
  State.keysRead.clear();
  State.videoModesSet.clear();
}

void SetCommandTail(std::string_view tail) {
  CommandTail = tail;
}

// ---- Keys ----

namespace key {
std::uint16_t Ctrl(char letter) {
  // The low five bits of a letter are its control character, in either case: 'c' and 'C' both give
  // scan code 0x2E and character 3, the word 0x2E03.
  return static_cast<std::uint16_t>((ScanCodeOf(letter) << 8) | (letter & 31));
}
std::uint16_t Alt(char letter) {
  return Extended(ScanCodeOf(letter));
}
std::uint16_t Char(char ch) {
  // The cast to unsigned keeps a character above 127 from being sign-extended over the scan code
  // in the high byte.
  return static_cast<std::uint16_t>((ScanCodeOf(ch) << 8) | static_cast<std::uint8_t>(ch));
}
}  // namespace key

void PushKey(std::uint16_t word) {
  State.buffer.push_back(word);
}
void PushKeys(std::string_view chars) {
  for (char ch : chars) PushKey(key::Char(ch));
}
void PushScan(std::uint8_t scan) {
  PushKey(key::Extended(scan));
}
void PushKeyWords(const std::vector<std::uint16_t>& words) {
  for (std::uint16_t word : words) PushKey(word);
}
void PushLaterKey(std::uint16_t word) {
  State.later.push_back(word);
}
void PushLaterKeys(std::string_view chars) {
  for (char ch : chars) PushLaterKey(key::Char(ch));
}

void SetFallbackKey(std::uint16_t word) {
  State.fallbackKey = word;
}
int FallbackReads() {
  return State.fallbackReads;
}
// The fallback key is not counted, so 0 means that the script is used up.
std::size_t KeysLeft() {
  return State.buffer.size() + State.later.size();
}
void ClearKeys() {
  State.buffer.clear();
  State.later.clear();
}
// Refers to the live list, which grows with each read and is emptied by ClearRecords and Reset;
// copy it to compare across steps.
const std::vector<std::uint16_t>& KeysRead() {
  return State.keysRead;
}

void SetShiftFlags(std::uint8_t flags) {
  State.shiftFlags = flags;
}
std::uint8_t ShiftFlags() {
  return State.shiftFlags;
}

// ---- Screen ----

namespace {
// A cell is two bytes, the character and then its attribute: column 5 starts 10 bytes into its
// row, with the attribute at byte 11. Neither row nor column is checked here.
const std::uint8_t* BufferCell(int row, int col) {
  return platform::ScreenBuffer + row * platform::ScreenBytesPerRow + col * 2;
}
}  // namespace

std::string ScreenView::Row(int row) const {
  return Text(row, 0, ScreenColumns);
}

// Cut off at the right edge, so the result can be shorter than length: 5 characters asked for at
// column 78 of 80 give 2.
std::string ScreenView::Text(int row, int col, int length) const {
  std::string text;
  for (int c = col; c < col + length && c < ScreenColumns; ++c) {
    text += static_cast<char>(BufferCell(row, c)[0]);
  }
  return text;
}

std::vector<std::uint8_t> ScreenView::Attrs(int row) const {
  return Attrs(row, 0, ScreenColumns);
}

std::vector<std::uint8_t> ScreenView::Attrs(int row, int col, int length) const {
  std::vector<std::uint8_t> attrs;
  for (int c = col; c < col + length && c < ScreenColumns; ++c) {
    attrs.push_back(BufferCell(row, c)[1]);
  }
  return attrs;
}

Cell ScreenView::At(int row, int col) const {
  const std::uint8_t* cell = BufferCell(row, col);
  return {static_cast<char>(cell[0]), cell[1]};
}

std::string ScreenView::Dump(int rows) const {
  std::string dump;
  char number[16];
  for (int r = 0; r < rows; ++r) {
    std::snprintf(number, sizeof number, "%2d|", r);
    dump += number;
    // Control characters become dots to keep each row on one line. The cast matters where char is
    // signed: characters above 127 would otherwise be negative and turn into dots too.
    for (char ch : Row(r)) dump += (static_cast<unsigned char>(ch) < 32) ? '.' : ch;
    dump += "|\n";
  }
  return dump;
}

ScreenView Screen() {
  return {};
}

std::string ScreenRowText(int row) {
  return Screen().Row(row);
}
std::vector<std::uint8_t> ScreenRowAttrs(int row) {
  return Screen().Attrs(row);
}
Cell CellAt(int row, int col) {
  return Screen().At(row, col);
}
char CharAt(int row, int col) {
  return CellAt(row, col).ch;
}
std::uint8_t AttrAt(int row, int col) {
  return CellAt(row, col).attr;
}

void PutText(int row, int col, std::string_view text, std::uint8_t attr) {
  for (char ch : text) {
    // Text past the right edge is dropped, not wrapped into the next row.
    if (col >= ScreenColumns) break;
    std::uint8_t* cell = platform::ScreenBuffer + row * platform::ScreenBytesPerRow + col * 2;
    cell[0] = static_cast<std::uint8_t>(ch);
    cell[1] = attr;
    ++col;
  }
}

void FillScreen(char ch, std::uint8_t attr) {
  // Covers the whole buffer up to MaxScreenRows, whatever ScreenRows is at the time.
  for (int r = 0; r < platform::MaxScreenRows; ++r) PutText(r, 0, std::string(80, ch), attr);
}

// ---- Video answers ----

void SetVideoMode(std::uint8_t mode, std::uint8_t columns) {
  // Sets only what the mode query answers; VideoModesSet does not record it, as the program did
  // not ask for it.
  State.videoMode = mode;
  State.videoColumns = columns;
}
const std::vector<std::uint8_t>& VideoModesSet() {
  return State.videoModesSet;
}
void SetEgaInfo(bool answers, std::uint8_t modeIndicator, std::uint8_t rowsMinusOne) {
  State.egaAnswers = answers;
  State.egaModeIndicator = modeIndicator;
  // FakeGetRowsMinusOne returns this even when answers is false.
  State.rowsMinusOne = rowsMinusOne;
}
void SetStartupAttribute(std::uint8_t attr) {
  State.startupAttribute = attr;
}

void SetCursorPosition(int row, int col) {
  FakeSetCursorPosition(row, col);
}
int CursorRow() {
  return platform::CursorState.row;
}
int CursorCol() {
  return platform::CursorState.column;
}
int CursorScanLineCalls() {
  return State.scanLineCalls;
}
std::uint8_t CursorStartLine() {
  return platform::CursorState.startLine;
}
std::uint8_t CursorEndLine() {
  return platform::CursorState.endLine;
}

// ---- Machine ----

void SetDesqview(bool present, std::uint16_t shadowSegment) {
  State.desqview = present;
  State.shadowSegment = shadowSegment;
}
void SetWindowsAnswer(std::uint8_t al) {
  State.windowsAnswer = al;
}
void SetRestartAnswer(std::uint8_t al) {
  State.restartAnswer = al;
}

const std::vector<std::uint16_t>& Restarts() {
  return State.restarts;
}

const std::vector<InterruptCall>& Interrupts() {
  return State.interrupts;
}
int InterruptCount(std::uint8_t number, std::uint16_t ax) {
  int count = 0;
  for (const InterruptCall& call : State.interrupts) {
    if (call.number == number && call.registers.ax == ax) ++count;
  }
  return count;
}

const std::vector<Tone>& Tones() {
  return State.tones;
}
int SoundPatterns() {
  return State.patterns;
}
bool SpeakerIsOn() {
  return State.speakerOn;
}

std::uint32_t NowMilliseconds() {
  return State.now;
}
void SetNowMilliseconds(std::uint32_t ms) {
  // Adds no entry to Delays, but a tone now sounding gets its length from the new time.
  State.now = ms;
}
const std::vector<std::uint16_t>& Delays() {
  return State.delays;
}
// Sums the delays since the last ClearRecords or Reset, so it can differ from the clock, which
// ClearRecords leaves running.
std::uint32_t TotalDelay() {
  std::uint32_t total = 0;
  for (std::uint16_t d : State.delays) total += d;
  return total;
}

// A function without parameters that returns a pointer to the handler, itself a void function
// without parameters.
void (*BreakHandler())() {
  return State.breakHandler;
}

// ---- Calendar ----

void SetToday(std::uint16_t year, std::uint8_t month, std::uint8_t day) {
  State.year = year;
  State.month = month;
  State.day = day;
}

}  // namespace quentaro::fake

namespace quentaro {

void FakePlatformTest::SetUp() {
  fake::Reset();
  // Runs after Reset so that it meets the fake services and the start values of the module
  // variables.
  InitScreen();
  // Boxes show on the double's screen and wait for its keys.
  platform::BoxesOnScreen = [] { return true; };
}

void FakePlatformTest::TearDown() {
  fake::Reset();
  platform::BoxesOnScreen = platform::HasTerminal;
}

}  // namespace quentaro
