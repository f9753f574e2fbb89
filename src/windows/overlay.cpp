/*
 * Paints framed boxes on the text screen and stacks what they cover. Opening a window records the
 * screen and output state in a heap record on WindowStack before DrawFrame paints over them;
 * closing copies the newest record back and deletes it. The frame style and the skipped shadow are
 * one-shot globals, set beforehand and used up by the next window drawn. Start-up has to come
 * before the first window, because it empties the stack and hooks the closing of leftover windows
 * into program exit.
 */
#include "windows/overlay.h"

#include <cstring>
#include <string>

#include "platform/program.h"
#include "platform/video.h"
#include "screen/field_editor.h"
#include "screen/keyboard.h"

namespace quentaro {

const FrameStyle DoubleTopFrame = "\xD5\xCD\xB8\xB3\xB3\xD4\xCD\xBE";
const FrameStyle SingleFrame = "\xDA\xC4\xBF\xB3\xB3\xC0\xC4\xD9";

FrameStyle WindowFrame = DoubleTopFrame;
WindowRecord* WindowStack = nullptr;

bool ShadowByDefault = true;
bool ShadowForNextWindow = true;
char ShadowFillChar = 0;

namespace {

platform::ExitProcedure PreviousExitProc = nullptr;

// The values are positions in a FrameStyle, counted from 1 as At does, so they must keep the order
// of the frame strings.
enum FramePart { TopLeft = 1, Top, TopRight, Left, Right, BottomLeft, Bottom, BottomRight };

char Part(const FrameStyle& frame, FramePart part) {
  return static_cast<char>(frame.At(part));
}

void WriteCorner(int row, int col, char ch) {
  if (row < 0 || col < 0 || row >= ScreenRows || col >= ScreenColumns) return;
  WriteAt(row, col, std::string_view(&ch, 1));
}

// A 5 by 10 box at row 2, column 3 ends at row 6, column 12: the right strip covers columns 13 and
// 14 of rows 3 to 7, the bottom strip columns 5 to 14 of row 7.
void DrawShadow(int row, int col, int height, int width) {
  const int bottom = row + height - 1;
  const int right = col + width - 1;
  if (ShadowFillChar == 0) {
    RecolourEntry(row + 1, right + 1, height, 2, 0, ShadowColorEntry);
    RecolourEntry(bottom + 1, col + 2, 1, width, 0, ShadowColorEntry);
  } else {
    SelectColorEntry(ShadowColorEntry);
    FillRect(row + 1, right + 1, height, 2, ShadowFillChar);
    FillRect(bottom + 1, col + 2, 1, width, ShadowFillChar);
  }
}

void DrawEdges(int row, int col, int height, int width, const FrameStyle& frame) {
  const int bottom = row + height - 1;
  const int right = col + width - 1;
  WriteCorner(row, col, Part(frame, TopLeft));
  FillRect(row, col + 1, 1, width - 2, Part(frame, Top));
  WriteCorner(row, right, Part(frame, TopRight));
  FillRect(row + 1, col, height - 2, 1, Part(frame, Left));
  FillRect(row + 1, right, height - 2, 1, Part(frame, Right));
  WriteCorner(bottom, col, Part(frame, BottomLeft));
  FillRect(bottom, col + 1, 1, width - 2, Part(frame, Bottom));
  WriteCorner(bottom, right, Part(frame, BottomRight));
}

// Triangles around the title, unless the caller decorated it with the top
// edge's own character.
std::string DecoratedTitle(std::string_view title, const FrameStyle& frame) {
  if (title.find(Part(frame, Top)) != std::string_view::npos) return std::string(title);
  std::string decorated;
  decorated += LiteralNext;
  decorated += '\x10';
  decorated += title;
  decorated += LiteralNext;
  decorated += '\x11';
  return decorated;
}

}  // namespace

void DrawFrame(int row, int col, int height, int width, std::string_view title,
               ColorPair frameColor, ColorPair bodyColor, const FrameStyle& frame) {
  const bool framed = frame.At(1) != 'N' && frame.At(1) != 'n';
  if (framed) {
    FullScreenRegion();
    SetColor(frameColor);
    DrawEdges(row, col, height, width, frame);
    if (ShadowForNextWindow) DrawShadow(row, col, height, width);
  }
  // Reset even when no frame was drawn, so SkipNextShadow lasts for one DrawFrame call of either
  // kind.
  ShadowForNextWindow = ShadowByDefault;
  // The region includes the frame, which is why the title goes to row 0, the top edge.
  SetRegion(row, col, height, width);
  if (!title.empty() && framed) {
    SetColor(frameColor);
    WriteCentred(0, DecoratedTitle(title, frame));
  }
  SetColor(bodyColor);
  if (height == 1) {
    Recolour(0, 0, 1, width, 0, bodyColor);
  } else {
    ClearInterior();
  }
}

void OpenWindow(int row, int col, int height, int width, std::string_view title,
                ColorPair frameColor, ColorPair bodyColor) {
  const CountedString<255> titleCopy(title);
  ++WindowDepth;
  auto* record = new WindowRecord;
  record->previous = WindowStack;
  record->region = OutputRegion;
  int cursorRow = 0;
  int cursorCol = 0;
  GetCursor(cursorRow, cursorCol);
  record->cursorRow = static_cast<std::int16_t>(cursorRow);
  record->cursorCol = static_cast<std::int16_t>(cursorCol);
  std::memcpy(record->palette, &Palette[1], sizeof record->palette);
  record->attr = CurrentAttr;
  record->fieldExitCode = FieldExitCode;
  record->fieldEntryCode = FieldEntryCode;
  record->cursorShape = GetCursorShape();
  record->helpContext = HelpContext;
  std::memcpy(record->screen, platform::ScreenBuffer, SavedScreenBytes);
  WindowStack = record;
  // A pure save point never reaches DrawFrame, so a pending SkipNextShadow waits for the next
  // drawn window, while the frame style below falls back in either case.
  if (height + width > 0) {
    DrawFrame(row, col, height, width, titleCopy.View(), frameColor, bodyColor, WindowFrame);
  }
  WindowFrame = DoubleTopFrame;
}

// Needs an open window, since the top record is read at once; CloseAllWindows tests the stack
// before each call.
void CloseWindow() {
  WindowRecord* record = WindowStack;
  WindowStack = record->previous;
  std::memcpy(platform::ScreenBuffer, record->screen, SavedScreenBytes);
  SetRegionRect(record->region);
  SetCursor(record->cursorRow, record->cursorCol);
  std::memcpy(&Palette[1], record->palette, sizeof record->palette);
  CurrentAttr = record->attr;
  FieldExitCode = record->fieldExitCode;
  FieldEntryCode = record->fieldEntryCode;
  SetCursorShape(record->cursorShape);
  HelpContext = record->helpContext;
  delete record;
  DropHotKeys(999);
  --WindowDepth;
}

// The colour sits outside palette entries 1 to 12, the ones a window saves, so closing a window
// does not undo this setting.
void SetShadow(bool on, char fillChar, ColorPair color) {
  ShadowByDefault = on;
  ShadowForNextWindow = on;
  ShadowFillChar = fillChar;
  SetPaletteEntry(ShadowColorEntry, color);
}

void SkipNextShadow() {
  ShadowForNextWindow = false;
}

void SetMessageColors(ColorPair frameColor, ColorPair bodyColor) {
  SetPaletteEntry(MessageFrameEntry, frameColor);
  SetPaletteEntry(MessageBodyEntry, bodyColor);
}

void InitWindows() {
  WindowStack = nullptr;
  SetShadow(true, 0, 0x0707);
  WindowFrame = DoubleTopFrame;
  SetMessageColors(0x4707, 0x4707);
  // Run this only once: a second run would save CloseAllWindows as its own predecessor, and the
  // earlier hook would be lost.
  PreviousExitProc = platform::ExitProc;
  platform::ExitProc = CloseAllWindows;
}

void CloseAllWindows() {
  // The earlier hook is not called here, only put back into ExitProc.
  platform::ExitProc = PreviousExitProc;
  if (CloseWindowsAtExit) {
    while (WindowStack != nullptr) CloseWindow();
  }
}

}  // namespace quentaro
