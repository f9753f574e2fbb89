#include "screen/field_editor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/bios_keys.h"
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

// The working state of one EditField call.
struct Field {
  int row = 0;
  int col = 0;
  int width = 0;  // cells on the screen
  // Characters the text may hold: the width, or fewer when the caller's
  // variable is smaller (a 29-character description in a 30-cell field).
  int limit = 0;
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

int Length(const Field& f) {
  return static_cast<int>(f.text.size());
}

std::string StartingText(const Field& f) {
  return std::string(f.original->View().substr(0, static_cast<std::size_t>(f.limit)));
}

// The text from pos on, at most count characters.
std::string RestFrom(const Field& f, int count) {
  if (f.pos > Length(f)) return "";
  return f.text.substr(static_cast<std::size_t>(f.pos - 1), static_cast<std::size_t>(count));
}

void PlaceCursor(const Field& f) {
  SetCursor(f.row, f.col + f.pos - 1);
}

void ShowActive(Field& f) {
  ShowField(f.row, f.col, f.width, f.text, true);
}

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
  return f.accepted.Empty() ||
         f.accepted.View().find(static_cast<char>(ch)) != std::string_view::npos;
}

void TypeCharacter(Field& f, std::uint8_t ch) {
  if (f.upcase) ch = UpCase(ch);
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

void NextField(Field&) {
  ChangeExitCode(+1);
}
void PreviousField(Field&) {
  ChangeExitCode(-1);
}
void FirstField(Field&) {
  FieldExitCode = 1;
}
void LastField(Field&) {
  FieldExitCode = 0;
}
void PageUp(Field&) {
  FieldExitCode = ExitPgUp;
}
void PageDown(Field&) {
  FieldExitCode = ExitPgDn;
}
void CtrlPageUp(Field&) {
  FieldExitCode = ExitCtrlPgUp;
}
void CtrlPageDown(Field&) {
  FieldExitCode = ExitCtrlPgDn;
}
void Escape(Field&) {
  FieldExitCode = ExitEsc;
}
void Abort(Field&) {
  ConfirmAbort();
}

using KeyAction = void (*)(Field&);

struct KeyBinding {
  std::uint8_t code;
  KeyAction action;
};

void HandleQuickKey(Field& f);

// Keys with a character; every other character is typed.
constexpr KeyBinding CharacterKeys[] = {
    {1, CursorToStart},     // Ctrl-A
    {4, CursorRight},       // Ctrl-D
    {5, PreviousField},     // Ctrl-E
    {6, CursorToEnd},       // Ctrl-F
    {7, DeleteAtCursor},    // Ctrl-G
    {8, DeleteLeft},        // Backspace
    {9, NextField},         // Tab
    {13, NextField},        // Enter
    {17, HandleQuickKey},   // Ctrl-Q
    {19, CursorLeft},       // Ctrl-S
    {20, DeleteToEnd},      // Ctrl-T
    {21, RestoreField},     // Ctrl-U
    {22, ToggleInsert},     // Ctrl-V
    {24, NextField},        // Ctrl-X
    {25, ClearField},       // Ctrl-Y
    {27, Escape},           // Esc
    {127, DeleteAtCursor},  // Ctrl-Backspace
};

// The second key after Ctrl-Q, by its low five bits, so E, e and Ctrl-E are
// alike; any other key does nothing.
constexpr KeyBinding QuickKeys[] = {
    {3, LastField},       // C
    {24, LastField},      // X
    {4, CursorToEnd},     // D
    {5, FirstField},      // E
    {18, FirstField},     // R
    {17, Abort},          // Q
    {19, CursorToStart},  // S
    {25, DeleteToEnd},    // Y
};

// Extended keys by scan code; F1..F10 are handled apart, any other key ends
// the field with ExitUnknownKey.
constexpr KeyBinding ExtendedKeys[] = {
    {ScanTab, PreviousField},  // Shift-Tab
    {ScanU, RestoreField},     // Alt-U
    {ScanHome, CursorToStart},  {ScanUp, PreviousField},    {ScanPgUp, PageUp},
    {ScanLeft, CursorLeft},     {ScanRight, CursorRight},   {ScanEnd, CursorToEnd},
    {ScanDown, NextField},      {ScanPgDn, PageDown},       {ScanIns, ToggleInsert},
    {ScanDel, DeleteAtCursor},  {ScanCtrlEnd, LastField},   {ScanCtrlPgDn, CtrlPageDown},
    {ScanCtrlHome, FirstField}, {ScanCtrlPgUp, CtrlPageUp},
};

template <std::size_t N>
KeyAction Find(const KeyBinding (&table)[N], std::uint8_t code) {
  for (const KeyBinding& b : table) {
    if (b.code == code) return b.action;
  }
  return nullptr;
}

void HandleQuickKey(Field& f) {
  const KeyAction action = Find(QuickKeys, ReadKey() & 31);
  if (action != nullptr) action(f);
}

void HandleExtendedKey(Field& f) {
  const std::uint8_t scan = LastKeyScan;
  if (scan >= ScanF1 && scan <= ScanF10) {  // the exit codes 901..910
    FieldExitCode = static_cast<std::int16_t>(ExitFunctionKey1 + (scan - ScanF1));
    return;
  }
  const KeyAction action = Find(ExtendedKeys, scan);
  if (action != nullptr) {
    action(f);
  } else {
    FieldExitCode = ExitUnknownKey;
  }
}

void HandleKey(Field& f, std::uint8_t key) {
  if (key == 0) {
    HandleExtendedKey(f);
    return;
  }
  const KeyAction action = Find(CharacterKeys, key);
  if (action != nullptr) {
    action(f);
  } else {
    TypeCharacter(f, key);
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
