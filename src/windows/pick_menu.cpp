#include "windows/pick_menu.h"

#include <string>

#include "platform/bios_keys.h"
#include "platform/video.h"
#include "screen/keyboard.h"
#include "services/text.h"
#include "windows/overlay.h"
#include "windows/pick_view.h"

namespace quentaro {

std::int16_t SearchLength = 0;

namespace {

void ChooseNothing(CountedString<255>&, bool&) {}
void OpenNothing() {}

// Both pointers hold a do-nothing function instead of nullptr, so they are called without a test.
ChooseHandler CurrentChooseHandler = ChooseNothing;
MenuOpenHook CurrentOpenHook = OpenNothing;
// The frame character at the window's right edge, where the scroll marks go.
char RightEdgeChar = 0;

// The module state a choose handler may disturb by running a menu of its own.
struct MenuState {
  MenuState* below;
  ItemList items;
  std::int16_t startPosition;
  std::int16_t searchLength;
  std::int16_t firstColumn;
  std::int16_t longestText;
  bool sorted;
  std::int16_t itemCount;
  ChooseHandler chooseHandler;
  char rightEdgeChar;
};
MenuState* MenuStateStack = nullptr;

// The saved copy takes over the nodes. Clearing the header without freeing them lets a nested menu
// build its own list while the outer View still points into this one.
void PushMenuState() {
  MenuStateStack = new MenuState{MenuStateStack,       PendingItems, StartPosition, SearchLength,
                                 FirstColumn,          LongestText,  ItemsSorted,   ItemCount,
                                 CurrentChooseHandler, RightEdgeChar};
  ListClear(PendingItems);
}

void PopMenuState() {
  MenuState* state = MenuStateStack;
  MenuStateStack = state->below;
  PendingItems = state->items;
  StartPosition = state->startPosition;
  SearchLength = state->searchLength;
  FirstColumn = state->firstColumn;
  LongestText = state->longestText;
  ItemsSorted = state->sorted;
  ItemCount = state->itemCount;
  CurrentChooseHandler = state->chooseHandler;
  RightEdgeChar = state->rightEdgeChar;
  delete state;
}

// 1-based position of the entry's hot letter in its text; 0 when it has none.
std::size_t HotLetterPosition(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (InHotLetterSet(static_cast<std::uint8_t>(text[i]))) return i + 1;
  }
  return 0;
}

// FirstColumn counts from 1: with 3, "abcdef" shows as "cdef", and a text of two characters or
// fewer shows as a blank row.
std::string_view ShownText(ItemNode* entry) {
  const std::string_view text = ItemText(entry);
  const auto skip = static_cast<std::size_t>(FirstColumn - 1);
  return skip < text.size() ? text.substr(skip) : std::string_view();
}

// Column 0 holds the mark and the text starts in column 1, so with FirstColumn at 1 the 1-based
// hot letter position is also its column. Flipping bit 3 in both colour bytes sets the letter off
// from either kind of body colour: 0x0707 gives 0x0F0F, and the reverse.
void DrawEntry(const pick::View& v, ItemNode* entry, int listRow, bool highlighted) {
  SetColor(v.bodyColor | 0x0808);
  WriteAt(listRow - 1, 0, ItemMarked(entry) ? "\xFB" : " ");
  SetColor(highlighted ? v.barColor : v.bodyColor);
  WriteAt(listRow - 1, 1, PadTo(ShownText(entry), static_cast<std::uint8_t>(v.width), ' '));
  const std::size_t hot = HotLetterPosition(ItemText(entry));
  if (v.mode == HotLetterMenu && !highlighted && hot > 0) {
    SetColor(v.bodyColor ^ 0x0808);
    WriteAt(listRow - 1, static_cast<int>(hot), ItemText(entry).substr(hot - 1, 1));
  }
  SetColor(v.bodyColor);
}

void DrawScrollMarks(const pick::View& v) {
  PushOutputState();
  FullScreenRegion();
  CurrentAttr = 0;  // the marks keep the frame's colours
  const std::string edge(1, RightEdgeChar);
  const std::string up = {LiteralNext, '\x18'};
  const std::string down = {LiteralNext, '\x19'};
  // The window is width + 4 columns wide, so column + width + 3 is its right edge. Where nothing
  // lies beyond the view, the saved frame character wipes out an earlier arrow.
  WriteAt(v.row + 1, v.col + v.width + 3, v.top->prev == nullptr ? edge : up);
  WriteAt(v.row + v.rows, v.col + v.width + 3, v.bottom->next == nullptr ? edge : down);
  PopOutputState();
}

// The old bar is repainted as a plain line first, so highlightedRow must say where that line is
// now. Callers that shift lines correct it beforehand, or set it to 0 when the line has left the
// screen.
void HighlightRow(pick::View& v, int listRow) {
  if (v.highlightedRow > 0) DrawEntry(v, v.highlightedEntry, v.highlightedRow, false);
  v.highlightedEntry = v.selected;
  v.highlightedRow = listRow;
  v.currentRow = listRow;
  DrawEntry(v, v.selected, listRow, true);
  DrawScrollMarks(v);
}

// The view moves one entry towards the start: the list's lines move down by
// one (the last drops out) and row 1 is left blank for the new top.
void LinesDown(pick::View& v) {
  v.top = v.top->prev;
  // Fewer entries than rows are shown after a page down near the end, for instance. There is then
  // room for one more, and bottom stays where it is.
  if (v.shown == v.rows) {
    v.bottom = v.bottom->prev;
  } else {
    ++v.shown;
  }
  SetCursor(0, 0);
  InsertLine();
}

// The view moves one entry towards the end: the lines move up by one and a
// blank row enters at the bottom for the new bottom entry.
void LinesUp(pick::View& v) {
  v.top = v.top->next;
  v.bottom = v.bottom->next;
  SetCursor(0, 0);
  DeleteLine();
}

void ScrollUp(pick::View& v) {
  if (v.top->prev == nullptr) return;
  LinesDown(v);
  DrawEntry(v, v.top, 1, false);
  // The bar travels down with its entry while there is a row left for it. On the last row its line
  // has just been pushed out, so the bar passes to the previous entry, which now occupies that
  // row.
  if (v.currentRow < v.rows) {
    ++v.currentRow;
    ++v.highlightedRow;
    DrawScrollMarks(v);
  } else {
    v.highlightedRow = 0;
    v.selected = v.selected->prev;
    HighlightRow(v, v.rows);
  }
}

void ScrollDown(pick::View& v) {
  if (v.bottom->next == nullptr) return;
  LinesUp(v);
  DrawEntry(v, v.bottom, v.rows, false);
  // The mirror case: a bar on row 1 has scrolled off with its line and passes to the next entry,
  // the new top.
  if (v.currentRow == 1) {
    v.selected = v.selected->next;
    v.highlightedRow = 0;
    HighlightRow(v, 1);
  } else {
    --v.currentRow;
    --v.highlightedRow;
    DrawScrollMarks(v);
  }
}

void MoveUp(pick::View& v) {
  if (v.mode == BrowseMenu) {
    ScrollUp(v);
    return;
  }
  if (v.selected->prev == nullptr) return;
  v.selected = v.selected->prev;
  if (v.currentRow == 1) {
    LinesDown(v);
    // The line shift carried the old bar from row 1 to row 2, where HighlightRow has to find it to
    // repaint it.
    v.highlightedRow = 2;
    DrawEntry(v, v.selected, 1, false);
  } else {
    --v.currentRow;
  }
  HighlightRow(v, v.currentRow);
}

// Moves by rows - 1 so that one line of context stays visible. Top and selected stop at the first
// entry independently, which keeps the bar inside the view.
void PageUp(pick::View& v) {
  for (int i = 1; i < v.rows; ++i) {
    if (v.top->prev != nullptr) v.top = v.top->prev;
    if (v.selected->prev != nullptr) v.selected = v.selected->prev;
  }
  pick::RedrawAll(v);
}

// The old bottom becomes row 1. With 10 rows showing entries 1 to 10 and the bar on 3, the view
// then starts at 10 and the bar is on 12, again on row 3.
void PageDown(pick::View& v) {
  v.top = v.bottom;
  for (int i = 1; i < v.rows; ++i) {
    if (v.selected->next != nullptr) v.selected = v.selected->next;
  }
  pick::RedrawAll(v);
}

void FirstEntry(pick::View& v) {
  v.top = v.selected = PendingItems.first;
  pick::RedrawAll(v);
}

void LastEntry(pick::View& v) {
  v.top = v.bottom = PendingItems.last;
  // Walks back to fill the window, or to the first entry if the list is shorter.
  for (int i = 1; i < v.rows && v.top->prev != nullptr; ++i) v.top = v.top->prev;
  v.selected = PendingItems.last;
  pick::RedrawAll(v);
}

void SetAllMarks(pick::View& v, bool marked) {
  for (ItemNode* p = PendingItems.first; p != nullptr; p = p->next) SetItemMarked(p, marked);
  pick::RedrawAll(v);
}

// Expects an upper-cased character, as PickMenu delivers it. When several entries share a hot
// letter, the first in the list wins; with no match the menu goes on after a beep.
void HotLetterKey(pick::View& v, std::uint8_t c) {
  if (InHotLetterSet(c)) {
    for (ItemNode* p = PendingItems.first; p != nullptr; p = p->next) {
      const std::string_view text = ItemText(p);
      const std::size_t hot = HotLetterPosition(text);
      if (hot > 0 && static_cast<std::uint8_t>(text[hot - 1]) == c) {
        v.chosen = true;
        pick::BringIntoView(v, p);
        return;
      }
    }
  }
  Beep(BeepError);
}

void LetterKey(pick::View& v, std::uint8_t c) {
  if (v.mode == HotLetterMenu) {
    HotLetterKey(v, c);
  } else if (v.mode == BrowseMenu) {
    Beep(BeepError);
  } else if (c == 255) {
    pick::RestartSearch(v);
  } else {
    pick::SearchKey(v, c);
  }
}

void TopOfWindow(pick::View& v) {
  v.selected = v.top;
  HighlightRow(v, 1);
}

void BottomOfWindow(pick::View& v) {
  v.selected = v.bottom;
  HighlightRow(v, v.shown);
}

void Choose(pick::View& v) {
  v.chosen = true;
}

void Escape(pick::View& v) {
  v.escaped = true;
}

// In a browse view Enter only pages on, so such a view ends through Esc or one of the keys bound
// to Choose.
void Enter(pick::View& v) {
  if (v.mode == BrowseMenu) {
    PageDown(v);
  } else {
    v.chosen = true;
  }
}

void MarkAll(pick::View& v) {
  SetAllMarks(v, true);
}

void UnmarkAll(pick::View& v) {
  SetAllMarks(v, false);
}

// The code is a scan code in ExtendedKeys but a character in CharacterKeys; ActOnKey picks the
// table by whether the character is 0.
struct KeyAction {
  std::uint8_t code;
  void (*action)(pick::View&);
};

// Extended keys, by scan code; scan 0 with character 0 is Ctrl+Break.
constexpr KeyAction ExtendedKeys[] = {
    {ScanUp, MoveUp},
    {ScanDown, pick::MoveDown},
    {ScanCtrlPgUp, ScrollUp},
    {ScanCtrlPgDn, ScrollDown},
    {ScanPgUp, PageUp},
    {ScanPgDn, PageDown},
    {ScanHome, TopOfWindow},
    {ScanEnd, BottomOfWindow},
    {ScanCtrlHome, FirstEntry},
    {ScanCtrlEnd, LastEntry},
    {ScanLeft, pick::ShiftLeft},
    {ScanRight, pick::ShiftRight},
    {ScanCtrlLeft, pick::ShiftToStart},
    {ScanCtrlRight, pick::ShiftToEnd},
    {0, Choose},
};

// Characters with a meaning of their own; every other one is a letter key.
constexpr KeyAction CharacterKeys[] = {
    {5, MoveUp},   {24, pick::MoveDown},   {23, ScrollUp}, {26, ScrollDown}, {18, PageUp},
    {3, PageDown}, {32, pick::ToggleMark}, {20, MarkAll},  {21, UnmarkAll},  {27, Escape},
    {13, Enter},   {128, Choose},
};

template <std::size_t N>
bool Dispatch(const KeyAction (&table)[N], std::uint8_t code, pick::View& v) {
  for (const KeyAction& key : table) {
    if (key.code == code) {
      key.action(v);
      return true;
    }
  }
  return false;
}

void ActOnKey(pick::View& v, std::uint8_t c) {
  if (c == 0) {
    Dispatch(ExtendedKeys, LastKeyScan, v);  // other extended keys do nothing
  } else if (!Dispatch(CharacterKeys, c, v)) {
    LetterKey(v, c);
  }
}

// The choose handler runs with the menu's own state put aside, so that it
// can build and run a menu of its own.
bool HandlerAccepts(CountedString<255>& text) {
  bool accept = true;
  PushMenuState();
  // The handler is taken out before the reset, so a nested menu does not inherit it. PopMenuState
  // puts it back, and after a refusal it sees the next choice too.
  const ChooseHandler handler = CurrentChooseHandler;
  CurrentChooseHandler = ChooseNothing;
  handler(text, accept);
  PopMenuState();
  return accept;
}

// A start position past the end selects the last entry. In a longer list the bar starts near the
// middle: with 10 rows, 30 entries and position 12, half is 5, top goes back four entries to 8 and
// the bar lands on row 5.
void InitialView(pick::View& v) {
  ListRewind(PendingItems);
  ItemNode* node = nullptr;
  int position = 0;
  while (position < StartPosition && ListNext(PendingItems, node)) ++position;
  v.selected = node;
  const int half = (v.rows + 1) / 2;
  v.top = PendingItems.first;
  if (ItemCount > v.rows && position > half) {
    v.top = v.selected;
    for (int i = 1; i < half; ++i) ListPrev(PendingItems, v.top);
  }
}

}  // namespace

namespace pick {

// Callers set only top and selected, and selected must lie within rows entries of top: its row is
// found while drawing, and currentRow would otherwise keep its old value.
void RedrawAll(View& v) {
  ClearRegion();
  v.shown = 0;
  for (ItemNode* p = v.top; p != nullptr && v.shown < v.rows; p = p->next) {
    v.bottom = p;
    ++v.shown;
    DrawEntry(v, p, v.shown, false);
    if (p == v.selected) v.currentRow = v.shown;
  }
  v.highlightedRow = 0;
  HighlightRow(v, v.currentRow);
}

void MoveDown(View& v) {
  if (v.mode == BrowseMenu) {
    ScrollDown(v);
    return;
  }
  if (v.selected->next == nullptr) {
    // ToggleMark changes the mark and then calls this method, so on the last entry the line must
    // be redrawn for the new mark to show.
    DrawEntry(v, v.selected, v.highlightedRow, true);
    return;
  }
  v.selected = v.selected->next;
  if (v.currentRow == v.rows) {
    LinesUp(v);
    v.highlightedRow = v.rows - 1;
  } else {
    ++v.currentRow;
  }
  HighlightRow(v, v.currentRow);
}

void BringIntoView(View& v, ItemNode* entry) {
  v.selected = entry;
  ItemNode* p = v.top;
  int counter = 1;
  // The search runs forward from top over the visible rows only. An entry above or below them is
  // not met, and becomes the new top.
  while (p != nullptr && counter < v.rows && p != entry) {
    p = p->next;
    ++counter;
  }
  if (p == entry) {
    HighlightRow(v, counter);
  } else {
    v.top = entry;
    RedrawAll(v);
  }
}

}  // namespace pick

CountedString<255> PickMenu(int row, int col, int rows, int width, std::string_view title,
                            MenuMode mode, ColorPair frameColor, ColorPair bodyColor,
                            ColorPair barColor) {
  const CountedString<255> titleCopy(title);
  // With 5 entries, 12 rows shrink to 5, while -12 passes this test and becomes exactly 12.
  if (rows > ItemCount) rows = ItemCount;
  if (rows < 0) rows = -rows;

  pick::View v;
  v.row = row;
  v.col = col;
  v.rows = rows;
  v.width = width;
  v.mode = mode;
  v.bodyColor = bodyColor;
  v.barColor = barColor;

  OpenWindow(row, col, rows + 2, width + 4, titleCopy.View(), frameColor, bodyColor);
  const int edgeRow = row + 1;
  const int edgeCol = col + width + 3;
  RightEdgeChar =
      (edgeRow < ScreenRows && edgeCol < ScreenColumns)
          ? static_cast<char>(platform::ScreenBuffer[edgeRow * ScreenRowBytes + edgeCol * 2])
          : ' ';
  const MenuOpenHook hook = CurrentOpenHook;
  // Cleared before the call, so a menu opened by the hook does not run it again.
  CurrentOpenHook = OpenNothing;
  hook();
  // Set after the hook, which may have changed the region. It spans the mark column and the text,
  // leaving one blank column before the right edge.
  SetRegion(row + 1, col + 1, rows, width + 1);
  SetCursorShape(CursorHidden);

  InitialView(v);
  v.highlightedRow = 0;
  pick::RedrawAll(v);
  StartPosition = 1;
  SearchLength = 0;
  SetColor(bodyColor);

  CountedString<255> resultText;
  while (!v.chosen && !v.escaped) {
    const std::uint8_t c = UpCase(ReadKey());
    // Keys outside the set, cursor keys included, end the incremental search: after "A", "B" and
    // Down, a "C" is looked up as a first character.
    if (!InHotLetterSet(c)) SearchLength = 0;
    ActOnKey(v, c);
    if (v.chosen) {
      resultText.Assign(ItemText(v.selected));
      // A refusal clears chosen again and the loop goes on; the handler may also have replaced the
      // text that is returned.
      v.chosen = HandlerAccepts(resultText);
    }
  }
  CloseWindow();
  CurrentChooseHandler = ChooseNothing;

  CountedString<255> result;
  if (v.escaped) {
    // With the marks gone, KeepMarkedList below finds none, so Esc releases the entries of a
    // marking menu as well.
    for (ItemNode* p = PendingItems.first; p != nullptr; p = p->next) SetItemMarked(p, false);
    result = "*";
    ListRewind(PendingItems);
  } else {
    result = resultText;
    ListSetCurrent(PendingItems, v.selected);
  }
  // Entries that stay marked are the result here: "*" is returned as after Esc, but the list
  // survives for the caller to read.
  if (v.mode == MarkingMenu && pick::KeepMarkedList(v)) return "*";
  ReleaseMenuItems(PendingItems);
  return result;
}

void SetChooseHandler(ChooseHandler handler) {
  CurrentChooseHandler = handler != nullptr ? handler : ChooseNothing;
}

void SetMenuOpenHook(MenuOpenHook hook) {
  CurrentOpenHook = hook != nullptr ? hook : OpenNothing;
}

// Meant for start-up, before entries exist, because ListClear drops nodes without freeing them.
void InitMenus() {
  ListClear(PendingItems);
  CurrentChooseHandler = ChooseNothing;
  CurrentOpenHook = OpenNothing;
}

}  // namespace quentaro
