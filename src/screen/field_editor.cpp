#include "screen/field_editor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/program.h"
#include "platform/video.h"
#include "screen/keyboard.h"
#include "screen/writer.h"
#include "services/text.h"

namespace quentaro {

std::int16_t FieldExitCode = 0;
std::int16_t FieldEntryCode = 0;
bool FieldChanged = false;
bool AnyFieldChanged = false;
bool AutoAdvance = true;

namespace {

// Where the insert indicator stands, screen-absolute.
constexpr int IndicatorRow = 0;
constexpr int IndicatorCol = 73;
constexpr int IndicatorCells = 6;

// Scan codes of the extended keys the field knows.
constexpr std::uint8_t ScanShiftTab = 0x0F;
constexpr std::uint8_t ScanAltU = 0x16;
constexpr std::uint8_t ScanF1 = 0x3B;
constexpr std::uint8_t ScanF10 = 0x44;
constexpr std::uint8_t ScanHome = 0x47;
constexpr std::uint8_t ScanUp = 0x48;
constexpr std::uint8_t ScanPgUp = 0x49;
constexpr std::uint8_t ScanLeft = 0x4B;
constexpr std::uint8_t ScanRight = 0x4D;
constexpr std::uint8_t ScanEnd = 0x4F;
constexpr std::uint8_t ScanDown = 0x50;
constexpr std::uint8_t ScanPgDn = 0x51;
constexpr std::uint8_t ScanIns = 0x52;
constexpr std::uint8_t ScanDel = 0x53;
constexpr std::uint8_t ScanCtrlEnd = 0x75;
constexpr std::uint8_t ScanCtrlPgDn = 0x76;
constexpr std::uint8_t ScanCtrlHome = 0x77;
constexpr std::uint8_t ScanCtrlPgUp = 0x84;

// The working state of one EditField call.
struct Field {
  int row = 0;
  int col = 0;
  int width = 0;  // cells on the screen
  int limit = 0;  // characters the text may hold: the width, or less when the caller's text is smaller
  const CountedString<255>* original = nullptr;
  bool upcase = false;
  CountedString<255> accepted;  // empty: every character from 32 up
  std::string text;
  int pos = 1;  // 1 = on the first character
  bool insert = false;
  std::uint8_t indicatorSave[IndicatorCells * 2] = {};
};

void AddAccepted(CountedString<255>& set, std::uint8_t ch) {
  if (set.Length() < set.Capacity()) set.Append(std::string(1, static_cast<char>(ch)));
}

// "__" stands for "_"; "_" between two characters stands for every character
// strictly between them. A "_" at either end has no neighbour there and is
// taken as itself.
CountedString<255> AcceptedSet(std::string_view allowedTemplate) {
  CountedString<255> set;
  const std::size_t n = allowedTemplate.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto ch = static_cast<std::uint8_t>(allowedTemplate[i]);
    if (ch == '_' && i + 1 < n && allowedTemplate[i + 1] == '_') {
      AddAccepted(set, '_');
      ++i;
    } else if (ch == '_' && i > 0 && i + 1 < n) {
      const auto low = static_cast<std::uint8_t>(allowedTemplate[i - 1]);
      const auto high = static_cast<std::uint8_t>(allowedTemplate[i + 1]);
      for (int c = low + 1; c < high; ++c) AddAccepted(set, static_cast<std::uint8_t>(c));
    } else {
      AddAccepted(set, ch);
    }
  }
  return set;
}

int Length(const Field& f) { return static_cast<int>(f.text.size()); }

std::string StartingText(const Field& f) {
  return std::string(f.original->View().substr(0, static_cast<std::size_t>(f.limit)));
}

// The text from pos on, at most count characters.
std::string RestFrom(const Field& f, int count) {
  if (f.pos > Length(f)) return "";
  return f.text.substr(static_cast<std::size_t>(f.pos - 1), static_cast<std::size_t>(count));
}

void PlaceCursor(const Field& f) { SetCursor(f.row, f.col + f.pos - 1); }

void ShowActive(Field& f) { ShowField(f.row, f.col, f.width, f.text, true); }

void ChangeExitCode(int delta) {
  FieldExitCode = static_cast<std::int16_t>(FieldExitCode + delta);
}

void CursorLeft(Field& f) {
  if (f.pos > 1) --f.pos;
  PlaceCursor(f);
}

void CursorRight(Field& f) {
  if (f.pos <= Length(f)) ++f.pos;
  PlaceCursor(f);
}

void CursorToStart(Field& f) {
  f.pos = 1;
  PlaceCursor(f);
}

void CursorToEnd(Field& f) {
  f.pos = Length(f) + 1;
  PlaceCursor(f);
}

void DeleteAtCursor(Field& f) {
  if (f.pos <= Length(f)) f.text.erase(static_cast<std::size_t>(f.pos - 1), 1);
  WriteAt(f.row, f.col + f.pos - 1, RestFrom(f, 99) + " ");
  PlaceCursor(f);
}

void DeleteLeft(Field& f) {
  if (f.pos == 1) return;
  --f.pos;
  f.text.erase(static_cast<std::size_t>(f.pos - 1), 1);
  WriteAt(f.row, f.col + f.pos - 1, RestFrom(f, f.width) + " ");
  PlaceCursor(f);
}

void DeleteToEnd(Field& f) {
  if (f.pos <= Length(f)) f.text.resize(static_cast<std::size_t>(f.pos - 1));
  FillInRegion(f.row, f.col + f.pos - 1, 1, f.width - Length(f), ' ');
  PlaceCursor(f);
}

void ClearField(Field& f) {
  f.text.clear();
  f.pos = 1;
  ShowActive(f);
}

void RestoreField(Field& f) {
  f.text = StartingText(f);
  f.pos = 1;
  ShowActive(f);
}

// The indicator stands at the top right of the screen whatever the region,
// over six cells that come back when insert mode ends.
void ToggleInsert(Field& f) {
  PushOutputState();
  FullScreenRegion();
  f.insert = !f.insert;
  std::uint8_t* cells = platform::ScreenBuffer + IndicatorRow * ScreenRowBytes + IndicatorCol * 2;
  if (f.insert) {
    std::memcpy(f.indicatorSave, cells, sizeof f.indicatorSave);
    WriteAt(IndicatorRow, IndicatorCol, std::string(1, ColorCode6) + "INSERT");
  } else {
    std::memcpy(cells, f.indicatorSave, sizeof f.indicatorSave);
  }
  PopOutputState();
  SetCursorShape(f.insert ? CursorHalfBlock : CursorUnderline);
}

bool Accepts(const Field& f, std::uint8_t ch) {
  if (f.pos > f.limit || ch < 32) return false;
  return f.accepted.Empty() || f.accepted.View().find(static_cast<char>(ch)) != std::string_view::npos;
}

void TypeCharacter(Field& f, std::uint8_t ch) {
  if (f.upcase && ch >= 'a' && ch <= 'z') ch = static_cast<std::uint8_t>(ch - 'a' + 'A');
  if (!Accepts(f, ch)) {
    Beep(BeepError);
  } else {
    const auto at = static_cast<std::size_t>(f.pos - 1);
    if (f.insert) {
      // In a full field the last character falls off.
      f.text.insert(at, 1, static_cast<char>(ch));
      if (Length(f) > f.limit) f.text.resize(static_cast<std::size_t>(f.limit));
      WriteAt(f.row, f.col + f.pos - 1, RestFrom(f, f.width));
    } else {
      if (f.pos > Length(f)) {
        f.text.push_back(static_cast<char>(ch));
      } else {
        f.text[at] = static_cast<char>(ch);
      }
      WriteAt(f.row, f.col + f.pos - 1, std::string(1, static_cast<char>(ch)));
    }
    ++f.pos;
    PlaceCursor(f);
  }
  if (f.pos > f.limit && AutoAdvance) {
    Beep(BeepClick);
    ChangeExitCode(+1);
  }
}

// The WordStar Ctrl-Q prefix: the second key counts by its low five bits,
// so E, e and Ctrl-E are alike.
void HandleQuickKey(Field& f) {
  switch (ReadKey() & 31) {
    case 3:   // C
    case 24:  // X
      FieldExitCode = 0;
      break;
    case 4:  // D
      CursorToEnd(f);
      break;
    case 5:   // E
    case 18:  // R
      FieldExitCode = 1;
      break;
    case 17:  // Q
      ConfirmAbort();
      break;
    case 19:  // S
      CursorToStart(f);
      break;
    case 25:  // Y
      DeleteToEnd(f);
      break;
    default:
      break;
  }
}

void HandleExtendedKey(Field& f) {
  const std::uint8_t scan = LastKeyScan;
  if (scan >= ScanF1 && scan <= ScanF10) {
    FieldExitCode = static_cast<std::int16_t>(ExitFunctionKey1 + (scan - ScanF1));
    return;
  }
  switch (scan) {
    case ScanShiftTab: ChangeExitCode(-1); break;
    case ScanAltU: RestoreField(f); break;
    case ScanHome: CursorToStart(f); break;
    case ScanUp: ChangeExitCode(-1); break;
    case ScanPgUp: FieldExitCode = ExitPgUp; break;
    case ScanLeft: CursorLeft(f); break;
    case ScanRight: CursorRight(f); break;
    case ScanEnd: CursorToEnd(f); break;
    case ScanDown: ChangeExitCode(+1); break;
    case ScanPgDn: FieldExitCode = ExitPgDn; break;
    case ScanIns: ToggleInsert(f); break;
    case ScanDel: DeleteAtCursor(f); break;
    case ScanCtrlEnd: FieldExitCode = 0; break;
    case ScanCtrlPgDn: FieldExitCode = ExitCtrlPgDn; break;
    case ScanCtrlHome: FieldExitCode = 1; break;
    case ScanCtrlPgUp: FieldExitCode = ExitCtrlPgUp; break;
    default: FieldExitCode = ExitUnknownKey; break;
  }
}

void HandleKey(Field& f, std::uint8_t key) {
  switch (key) {
    case 0: HandleExtendedKey(f); break;
    case 1: CursorToStart(f); break;    // Ctrl-A
    case 4: CursorRight(f); break;      // Ctrl-D
    case 5: ChangeExitCode(-1); break;  // Ctrl-E
    case 6: CursorToEnd(f); break;      // Ctrl-F
    case 7: DeleteAtCursor(f); break;   // Ctrl-G
    case 8: DeleteLeft(f); break;       // Backspace
    case 9: ChangeExitCode(+1); break;  // Tab
    case 13: ChangeExitCode(+1); break; // Enter
    case 17: HandleQuickKey(f); break;  // Ctrl-Q
    case 19: CursorLeft(f); break;      // Ctrl-S
    case 20: DeleteToEnd(f); break;     // Ctrl-T
    case 21: RestoreField(f); break;    // Ctrl-U
    case 22: ToggleInsert(f); break;    // Ctrl-V
    case 24: ChangeExitCode(+1); break; // Ctrl-X
    case 25: ClearField(f); break;      // Ctrl-Y
    case 27: FieldExitCode = ExitEsc; break;
    case 127: DeleteAtCursor(f); break; // Ctrl-Backspace
    default: TypeCharacter(f, key); break;
  }
}

}  // namespace

void ShowField(int row, int col, int width, std::string_view text, bool active) {
  SelectColorEntry(active ? 3 : 2);
  WriteAt(row, col, PadTo(text, static_cast<std::uint8_t>(width), ' '));
  SetCursor(row, col);
}

void ConfirmAbort() {
  ShowMessage("Abort? Y/N", -1);
  const std::uint8_t answer = WaitKey();
  if (answer == 'Y' || answer == 'y') {
    SetCursor(23, 0);
    platform::Halt(AbortExitCode);
  }
  ShowMessage("", 0);
}

void EditFieldText(int row, int col, int width, CountedString<255>& text, std::size_t capacity,
                   std::string_view allowedTemplate, bool upcase) {
  Field f;
  const bool clearOnFirstKey = width < 0;
  f.row = row;
  f.col = col;
  f.width = std::abs(width);
  f.limit = std::min(f.width, static_cast<int>(std::min<std::size_t>(capacity, 255)));
  f.original = &text;
  f.upcase = upcase;
  f.text = StartingText(f);
  f.accepted = AcceptedSet(allowedTemplate);
  f.pos = 1;
  ShowActive(f);

  if (FieldExitCode > ExitUnknownKey) FieldExitCode = 1;
  FieldEntryCode = FieldExitCode;
  SetCursorShape(CursorUnderline);
  std::uint8_t key = ReadKey();
  if (clearOnFirstKey && key >= 32 && key <= 126) ClearField(f);
  for (;;) {
    HandleKey(f, key);
    if (FieldExitCode != FieldEntryCode) break;
    key = ReadKey();
  }

  ShowField(f.row, f.col, f.width, f.text, false);
  if (f.insert) ToggleInsert(f);
  SetCursorShape(CursorHidden);
  ShowMessage("", 0);
  FieldChanged = f.text != StartingText(f);
  AnyFieldChanged = AnyFieldChanged || FieldChanged;
  text.Assign(f.text);
}

}  // namespace quentaro
